// Reading FEN text into the position record, and the checks of the set-up.
#include <gtest/gtest.h>

#include "board/hash.h"
#include "board_test_util.h"

// The piece list is checked through its ending 0: king first, then queen, rooks, bishops and
// knights. The king in slot 0 is a rule other code leans on, as pinned_by_rules in the attack
// tests reads piece_list[c][0] as the king's square.
TEST(Fen, StartPositionLists) {
  auto pos = make_position(START_FEN);
  const int white_pieces[] = {SQUARE_E1, SQUARE_D1, SQUARE_A1, SQUARE_H1, SQUARE_C1, SQUARE_F1, SQUARE_B1, SQUARE_G1, 0};
  for (int i = 0; i < 9; i++) { EXPECT_EQ(pos->piece_list[WHITE][i], white_pieces[i]) << i; }
  // One rank is 16 squares apart, so SQUARE_A1 + 16 is a2 and the pawns must be listed from a2 to
  // h2, again closed by a 0.
  for (int i = 0; i < 8; i++) { EXPECT_EQ(pos->pawn_list[WHITE][i], SQUARE_A1 + 16 + i); }
  EXPECT_EQ(pos->pawn_list[WHITE][8], 0);
  EXPECT_EQ(pos->piece_list[BLACK][0], SQUARE_E8);
  EXPECT_EQ(pos->castle_flags, 15);
  EXPECT_EQ(pos->ep_square, 0);
  EXPECT_EQ(pos->key_count, 0);
  EXPECT_EQ(pos->piece_total, 32);
  EXPECT_EQ(pos->side_to_move, WHITE);
  EXPECT_TRUE(pos->legal_kings);
  for (Colour c : {WHITE, BLACK})
    for (int f = FILE_A; f <= FILE_H; f++) EXPECT_EQ(pos->pawn_files[c][f], 2);  // second rank, relative
  // list_index is the inverse of the lists: it leads from a square back to its slot. The closing 0
  // is skipped because it is no square.
  for (int i = 0; i < 9; i++)
    if (white_pieces[i]) { EXPECT_EQ(pos->list_index[white_pieces[i]], i); }
}

TEST(Fen, CastlingFieldAndFaults) {
  // flags is the expected castle_flags, where K is 1, Q is 2 and kq together are 12; faults is the
  // number of "bad FEN" reports.
  struct Case { const char* fen; int flags; int faults; };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 1, 0},
      {"4k3/8/8/8/8/8/8/4K2R w KQ - 0 1", 1, 0},    // no rook on a1: Q dropped silently
      {"4k3/8/8/8/8/8/8/4K2R w QK - 0 1", 0, 1},    // out of order K reported
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", 12, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Position> pos;
    std::string err = capture_stderr([&] { pos = make_position(c.fen); });
    EXPECT_EQ(pos->castle_flags, c.flags) << c.fen;
    EXPECT_EQ(count_of(err, "bad FEN"), c.faults) << c.fen << "\n" << err;
  }
  // The reported position is a zero-based index into the text: the board field fills 0 to 19, w is
  // at 21, Q at 23, and the refused K at 24.
  std::string err = capture_stderr([] { make_position("4k3/8/8/8/8/8/8/4K2R w QK - 0 1"); });
  EXPECT_NE(err.find("board_from_fen(): bad FEN (pos=24)"), std::string::npos) << err;
}

TEST(Fen, EnPassantSquareOnlyWhenCapturable) {
  auto after_e4 = make_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(after_e4->ep_square, 0);
  auto with_d4 = make_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  // Squares are 16 * rank + file with both counted from 4, so e3 is 16 * 6 + 8 = 104. It is kept
  // here because the black pawn on d4 can capture there.
  EXPECT_EQ(with_d4->ep_square, 104);
  // The same position without a usable target square has the same key.
  auto no_ep = make_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(after_e4->key, no_ep->key);
  // A digit that does not fit the side to move is reported and ignored.
  std::string err = capture_stderr([] { make_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e6 0 1"); });
  EXPECT_EQ(count_of(err, "bad FEN"), 1) << err;
}

// A FEN gives the clock but not the positions behind it, so the key history gets one zero entry
// for each half-move counted, and key_count starts equal to fifty_count.
TEST(Fen, HalfMoveClockFillsKeyHistory) {
  auto pos = make_position("4k3/8/8/8/8/8/8/4K2R w K - 37 80");
  EXPECT_EQ(pos->fifty_count, 37);
  EXPECT_EQ(pos->key_count, 37);
  for (int i = 0; i < 37; i++) { EXPECT_EQ(pos->key_history[i], 0u); }
  // A clock far beyond any game is bounded so the key stack keeps room.
  std::unique_ptr<Position> big;
  std::string err = capture_stderr([&] { big = make_position("4k3/8/8/8/8/8/8/4K2R w K - 999999 80"); });
  EXPECT_LE(big->key_count, FIFTY_COUNT_SETUP_MAX);
  EXPECT_EQ(big->key_count, big->fifty_count);
  EXPECT_NE(err.find("board_from_fen()"), std::string::npos);
}

TEST(Fen, IllegalPositionsAreReportedAndKept) {
  // illegal counts the reports and kings is the expected legal_kings. They differ on purpose: a
  // pawn on the eighth rank is reported but leaves legal_kings true, since that flag speaks only
  // of the kings.
  struct Case { const char* fen; int illegal; bool kings; };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", 2, false},                 // no king on either side
      {"4k3/8/8/8/8/8/8/4K2K w - - 0 1", 1, false},            // two white kings
      {"4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", 0, true},
      {"4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1", 1, false},           // side to move gives check
      {"3kK3/8/8/8/8/8/3P1r2/5b2 w - - 0 1", 1, false},        // kings side by side
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, true},             // pawn on the eighth rank
  };
  for (const Case& c : cases) {
    std::unique_ptr<Position> pos;
    std::string err = capture_stderr([&] { pos = make_position(c.fen); });
    EXPECT_EQ(count_of(err, "board_init_list(): illegal position\n"), c.illegal) << c.fen << "\n" << err;
    EXPECT_EQ(pos->legal_kings, c.kings) << c.fen;
  }
  // A reported position is not repaired: the misplaced pawn stays on its square.
  auto pos = make_position("P3k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pos->cells[SQUARE_A8], WHITE_PAWN);
}

// The texts break off early, overrun a rank or hold too many men. In the seventh, Black has 16
// pawns and a king, 17 men where a side may list 16, so one must be left out of the lists.
TEST(Fen, MalformedTextNeverOverflowsTheRecord) {
  const char* texts[] = {
      "",
      "rnbqkbnr/pppp",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
      "99999999/8/8/8/8/8/8/8 w - - 0 1",
      "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQkQQQ/QQQQQQQQ/PPPPPPPP/PPPPPPPP/PPPPKPPP w - - 0 1",
      "k7/pppppppp/pppppppp/8/8/8/8/7K b - - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqKQkq z9 abc",
      "xyz/////// w",
  };
  for (const char* t : texts) {
    std::unique_ptr<Position> pos;
    // The reports are captured only to keep them out of the test output; their number is not
    // checked.
    capture_stderr([&] { pos = make_position(t); });
    EXPECT_TRUE(pos->side_to_move == WHITE || pos->side_to_move == BLACK) << t;
    for (Colour c : {WHITE, BLACK}) {
      EXPECT_LE(pos->piece_count[c], PIECE_LIST_MAX) << t;
      EXPECT_LE(pos->pawn_count[c], PAWN_LIST_MAX) << t;
      EXPECT_LE(pos->piece_count[c] + pos->pawn_count[c], 16) << t;
    }
    // Whatever was built, generation stays inside its list.
    MoveList list;
    gen_all(list, *pos);
    EXPECT_LE(list.count, MOVE_LIST_SIZE) << t;
    gen_legal(list, *pos);
    EXPECT_LE(list.count, MOVE_LIST_SIZE) << t;
  }
  // An unknown side letter falls back to White.
  auto bad_side = make_position("4k3/8/8/8/8/8/8/4K3 x - - 0 1");
  EXPECT_EQ(bad_side->side_to_move, WHITE);
}

// The text must come back character for character. The e3 target survives only because a black
// pawn on d4 can use it; an unusable one is dropped on reading and could not be written back.
TEST(Fen, RoundTripThroughText) {
  const char* fens[] = {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                        "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"};
  for (const char* f : fens) {
    auto pos = make_position(f);
    char out[128];
    board_to_fen(*pos, out, sizeof out);
    EXPECT_STREQ(out, f);
  }
}

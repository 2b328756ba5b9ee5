// Attack, check, pin, gives-check and mate questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "board/attack.h"
#include "board_test_util.h"

static Square sq(const char* t) { return square_make(t[0] - 93, t[1] - 45); }

TEST(Attack, InitialPosition) {
  auto pos = make_position(START_FEN);
  for (int f = FILE_A; f <= FILE_H; f++) {
    for (int r : {RANK_4, RANK_5}) {
      EXPECT_FALSE(attack_is_attacked(*pos, square_make(f, r), WHITE));
      EXPECT_FALSE(attack_is_attacked(*pos, square_make(f, r), BLACK));
    }
  }
  EXPECT_TRUE(attack_is_attacked(*pos, sq("e3"), WHITE));
  EXPECT_TRUE(attack_is_attacked(*pos, sq("f3"), WHITE));
  EXPECT_FALSE(attack_is_attacked(*pos, sq("e3"), BLACK));
}

TEST(Attack, RookBehindOwnKeyDoesNotSeeThrough) {
  auto pos = make_position("4k3/8/8/8/8/8/4K3/4R3 b - - 0 1");
  EXPECT_TRUE(attack_is_attacked(*pos, sq("e2"), WHITE));  // the king's own square, by the rook
  EXPECT_FALSE(attack_is_attacked(*pos, sq("e5"), WHITE));
}

TEST(Attack, CheckersSingleAndDouble) {
  auto dbl = make_position("4k3/8/3N4/1B6/8/8/8/4K3 b - - 0 1");
  Checkers ch = attack_checkers(*dbl);
  ASSERT_EQ(ch.count, 2);
  // Knight on d6 and bishop on b5: step 0 for the knight, the unit step from
  // the king towards the bishop for the bishop.
  for (int i = 0; i < 2; i++) {
    if (ch.squares[i] == sq("d6")) { EXPECT_EQ(ch.steps[i], 0); }
    else {
      EXPECT_EQ(ch.squares[i], sq("b5"));
      EXPECT_EQ(ch.steps[i], -17);
    }
  }
  EXPECT_EQ(ch.squares[2], 0);
  auto pawn = make_position("4k3/3P4/8/8/8/8/8/4K3 b - - 0 1");
  ch = attack_checkers(*pawn);
  ASSERT_EQ(ch.count, 1);
  EXPECT_EQ(ch.squares[0], sq("d7"));
  EXPECT_EQ(ch.steps[0], 0);
  auto none = make_position(START_FEN);
  EXPECT_EQ(attack_checkers(*none).count, 0);
}

TEST(Attack, Pins) {
  struct Case { const char* fen; const char* square; bool pinned; };
  const Case cases[] = {
      {"4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1", "e2", true},
      {"4k3/4r3/8/4n3/8/8/4P3/4K3 w - - 0 1", "e2", false},   // another piece between pawn and rook
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", false},
      {"4k3/8/8/8/b7/8/2N5/4K3 w - - 0 1", "c2", false},      // not on the bishop's line to the king
      {"4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1", "d2", true},
      {"4k3/8/8/8/1r6/8/3N4/4K3 w - - 0 1", "d2", false},     // a rook does not pin on a diagonal
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    EXPECT_EQ(attack_is_pinned(*pos, WHITE, sq(c.square)), c.pinned) << c.fen;
  }
}

TEST(Attack, GivesCheck) {
  struct Case { const char* fen; const char* move; bool check; };
  const Case cases[] = {
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},        // castling rook lands on f1
      {"6k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
      {"8/8/8/K2pP2k/8/8/8/8 w - d6 0 1", "e5d6", false},
      {"8/8/8/KP1pP2q/8/8/8/7k w - d6 0 1", "e5d6", false},
      {"7k/8/8/3pP3/8/8/8/B6K w - d6 0 1", "e5d6", true},      // capture opens the long diagonal
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true},     // discovered by the rook
      {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e3", false},    // moves along the line
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d7", true},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d6", false},
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2d4", false},
      {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6d7", true},
      {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8n", false},
      {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", true},
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    Move m = find_legal(*pos, c.move);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_EQ(move_gives_check(*pos, m), c.check) << c.fen << " " << c.move;
    // Cross-check against playing the move.
    UndoRecord undo;
    board_make_move(*pos, m, undo);
    EXPECT_EQ(attack_in_check(*pos), c.check) << c.fen << " " << c.move;
    board_unmake_move(*pos, m, undo);
  }
}

TEST(Attack, Mate) {
  EXPECT_TRUE(attack_is_mated(*make_position("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1")));
  EXPECT_FALSE(attack_is_mated(*make_position("R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1")));
  EXPECT_FALSE(attack_is_mated(*make_position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")));  // stalemate, not mate
  EXPECT_TRUE(attack_is_mated(*make_position("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3")));
}

TEST(Attack, KingZoneOffsets) {
  test_init_tables();
  auto row = [](int cls, int d) {
    std::vector<int> v;
    for (const int* o = king_zone_offsets(cls, d); *o; o++) v.push_back(*o);
    return v;
  };
  EXPECT_EQ(row(0, 2), (std::vector<int>{18, -14}));
  EXPECT_EQ(row(0, -32), (std::vector<int>{-31, -33}));
  EXPECT_EQ(row(1, 2), (std::vector<int>{17, -15}));
  EXPECT_EQ(row(2, 2), (std::vector<int>{1}));
  EXPECT_EQ(row(2, 17), (std::vector<int>{1, 16}));
  EXPECT_EQ(row(3, -1), (std::vector<int>{15, 16}));
  EXPECT_EQ(piece_attack_class[WHITE_QUEEN], 3);
  EXPECT_EQ(piece_attack_class[BLACK_PAWN], -1);
}

namespace {

// The checkers of the side to move found the slow way, from the rules alone:
// every enemy man is asked whether it reaches the king, walking file and
// rank coordinates rather than the mailbox tables. Each entry is the
// checker's square and, for a slider, the unit step from the king towards
// it (0 for pawns and knights), the form attack_checkers reports.
std::vector<std::pair<Square, int>> checkers_by_rules(const Position& pos) {
  const Colour us = pos.side_to_move, them = us ^ 1;
  const Square K = board_king_square(pos, us);
  const int kf = square_file(K), kr = square_rank(K);
  std::vector<std::pair<Square, int>> out;
  for (int r = RANK_1; r <= RANK_8; r++)
    for (int f = FILE_A; f <= FILE_H; f++) {
      const Square s = square_make(f, r);
      const Piece p = pos.cells[s];
      if (p == EMPTY || !piece_is_colour(p, them)) continue;
      const int df = kf - f, dr = kr - r;
      const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
      if (piece_is_pawn(p)) {
        if (adf == 1 && dr == (them == WHITE ? 1 : -1)) out.push_back({s, 0});
      } else if (p & KNIGHT_FLAG) {
        if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) out.push_back({s, 0});
      } else if (p & KING_FLAG) {
        if (adf <= 1 && adr <= 1) out.push_back({s, 0});
      } else {
        const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
        if (!((straight && (p & ROOK_FLAG)) || (diagonal && (p & BISHOP_FLAG)))) continue;
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        bool clear = true;
        for (int ff = f + sf, rr = r + sr; ff != kf || rr != kr; ff += sf, rr += sr)
          if (pos.cells[square_make(ff, rr)] != EMPTY) clear = false;
        if (clear) out.push_back({s, -(16 * sr + sf)});
      }
    }
  return out;
}

std::vector<std::pair<Square, int>> checker_list(const Checkers& ch) {
  std::vector<std::pair<Square, int>> out;
  for (int i = 0; i < ch.count && i < 2; i++) out.push_back({ch.squares[i], ch.steps[i]});
  return out;
}

}  // namespace

// After a move the checkers are found from that move alone (the man that
// moved and a line through its from-square), except after the special
// kinds. Worked cases for each way a check can arise, and for the lines
// that look open but are not.
TEST(Attack, CheckersAfterAMove) {
  struct Case { const char* fen; std::vector<const char*> moves; std::vector<std::pair<const char*, int>> checkers; };
  const Case cases[] = {
      // Discovered by the rook on e1 (step from e8 down the file: -16).
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", {"e4c5"}, {{"e1", -16}}},
      // The knight checks as well: double check, listed as a scan of the
      // pieces finds them (rooks before knights).
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", {"e4f6"}, {{"e1", -16}, {"f6", 0}}},
      // A pawn that moves along the king's line away from it stays the
      // first man on the line and gives no check.
      {"8/8/8/8/8/4P3/8/4k1K1 w - - 0 1", {"e3e4"}, {}},
      // A bishop that leaves the queen's file checks from its new square:
      // double check, the queen listed first.
      {"4k3/8/8/8/8/8/4B3/4Q1K1 w - - 0 1", {"e2b5"}, {{"e1", -16}, {"b5", -17}}},
      // A rook behind a man on a diagonal opens nothing.
      {"4k3/3N4/8/1R6/8/8/8/6K1 w - - 0 1", {"d7b6"}, {}},
      // A bishop behind one: discovered along the diagonal (step -17).
      {"7k/8/8/8/8/8/1N6/B5K1 w - - 0 1", {"b2d3"}, {{"a1", -17}}},
      // The king itself uncovers its rook.
      {"R2K3k/8/8/8/8/8/8/8 w - - 0 1", {"d8d7"}, {{"a8", -1}}},
      // A pawn's push that checks, and a capture by a knight that checks.
      {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", {"d6d7"}, {{"d7", 0}}},
      {"4k3/8/8/4p3/8/3N4/8/4K3 w - - 0 1", {"d3e5"}, {}},
      {"4k3/8/5p2/8/4N3/8/8/4K3 w - - 0 1", {"e4f6"}, {{"f6", 0}}},
      // Black gives the checks as well.
      {"4k3/4r3/8/8/8/8/4n3/4K3 b - - 0 1", {"e2c3"}, {{"e7", 16}}},
      // Castling, en passant and promotion take the full scan.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", {"e1g1"}, {{"f1", -16}}},
      {"8/3p4/8/k3P2R/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6"}, {{"h5", 1}}},
      {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", {"c7d8q"}, {{"d8", -1}}},
      {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", {"c7d8n"}, {}},
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    for (const char* text : c.moves) {
      Move m = find_legal(*pos, text);
      ASSERT_NE(m, MOVE_NONE) << c.fen << " " << text;
      UndoRecord undo;
      board_make_move(*pos, m, undo);
    }
    std::vector<std::pair<Square, int>> want;
    for (const auto& [square, step] : c.checkers) want.push_back({sq(square), step});
    EXPECT_EQ(checker_list(attack_checkers(*pos)), want) << c.fen << " " << c.moves.back();
    EXPECT_EQ(attack_checkers(*pos).count, static_cast<int>(want.size())) << c.fen;
  }
}

// Random legal games: after every move the checkers agree with the rules'
// slow answer, and, in order too, with the full scan of the same position
// (asked as if no move were known behind it).
TEST(Attack, CheckersAfterRandomMovesMatchTheRules) {
  test_init_tables();
  std::mt19937 rng(4242);
  auto pos = std::make_unique<Position>();
  auto fresh = std::make_unique<Position>();
  const char* starts[] = {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1"};
  int checks = 0, doubles = 0;
  for (int game = 0; game < 300; game++) {
    board_from_fen(*pos, starts[game % 4]);
    for (int ply = 0; ply < 200; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      // Every move is tried, so that the rare ways of checking all turn up.
      for (int i = 0; i < list.count; i++) {
        UndoRecord u;
        board_make_move(*pos, list.moves[i], u);
        auto want = checkers_by_rules(*pos);
        std::sort(want.begin(), want.end());
        const Checkers ch = attack_checkers(*pos);
        auto got = checker_list(ch);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(ch.count, static_cast<int>(want.size())) << move_text(list.moves[i]);
        ASSERT_EQ(got, want) << move_text(list.moves[i]);
        ASSERT_EQ(ch.squares[ch.count], 0);
        *fresh = *pos;
        fresh->last_move = MOVE_NONE;
        const Checkers scan = attack_checkers(*fresh);
        ASSERT_EQ(checker_list(ch), checker_list(scan)) << move_text(list.moves[i]);
        checks += ch.count > 0;
        doubles += ch.count > 1;
        board_unmake_move(*pos, list.moves[i], u);
      }
      UndoRecord u;
      board_make_move(*pos, list.moves[rng() % list.count], u);
    }
  }
  EXPECT_GT(checks, 0);
  EXPECT_GT(doubles, 0);
}

namespace {

// The rules' slow answer to "is the man on s pinned to its king": walking
// from the king towards s square by square, s is the first man met, and the
// first man beyond it on the same line is an enemy rook or queen (on a rank
// or file) or bishop or queen (on a diagonal).
bool pinned_by_rules(const Position& pos, Colour c, Square s) {
  const Square k = pos.piece_list[c][0];
  const int df = square_file(s) - square_file(k), dr = square_rank(s) - square_rank(k);
  const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
  if (s == k || !(straight || diagonal)) return false;
  const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  int f = square_file(k) + sf, r = square_rank(k) + sr;
  for (; square_make(f, r) != s; f += sf, r += sr)
    if (pos.cells[square_make(f, r)] != EMPTY) return false;
  for (f += sf, r += sr; square_is_on_board(square_make(f, r)); f += sf, r += sr) {
    const Piece p = pos.cells[square_make(f, r)];
    if (p == EMPTY) continue;
    if (!piece_is_colour(p, c ^ 1)) return false;
    return straight ? (p & ROOK_FLAG) != 0 : (p & BISHOP_FLAG) != 0;
  }
  return false;
}

}  // namespace

// Random legal games: whether a move gives check agrees with playing it and
// asking whether the king is attacked, and the pin test of every man of the
// side to move agrees with the walk from its king. The line tests behind
// both answer "on one line with nothing between" from one pattern per
// difference of squares, which these cover across the whole board.
TEST(Attack, GivesCheckAndPinsMatchTheRulesInRandomGames) {
  test_init_tables();
  std::mt19937 rng(777);
  auto pos = std::make_unique<Position>();
  const char* starts[] = {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1"};
  int checks = 0, discovered = 0, pins = 0;
  for (int game = 0; game < 200; game++) {
    board_from_fen(*pos, starts[game % 4]);
    for (int ply = 0; ply < 200; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      const Colour us = pos->side_to_move;
      for (int i = 0; i < pos->piece_count[us]; i++) {
        const Square s = pos->piece_list[us][i];
        ASSERT_EQ(attack_is_pinned(*pos, us, s), pinned_by_rules(*pos, us, s)) << move_text(list.moves[0]);
        pins += pinned_by_rules(*pos, us, s);
      }
      for (int i = 0; i < pos->pawn_count[us]; i++) {
        const Square s = pos->pawn_list[us][i];
        ASSERT_EQ(attack_is_pinned(*pos, us, s), pinned_by_rules(*pos, us, s));
      }
      for (int i = 0; i < list.count; i++) {
        const Move m = list.moves[i];
        const bool says = move_gives_check(*pos, m);
        UndoRecord u;
        board_make_move(*pos, m, u);
        const bool is = attack_in_check(*pos);
        const Checkers ch = attack_checkers(*pos);
        board_unmake_move(*pos, m, u);
        ASSERT_EQ(says, is) << move_text(m);
        checks += is;
        discovered += is && ch.squares[0] != move_to_sq(m);
      }
      UndoRecord u;
      board_make_move(*pos, list.moves[rng() % list.count], u);
    }
  }
  EXPECT_GT(checks, 0);
  EXPECT_GT(discovered, 0);
  EXPECT_GT(pins, 0);
}

// Attack, check, pin, gives-check and mate questions.
#include <gtest/gtest.h>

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

// Positions no game reaches, as a FEN can still describe them: more than two
// checkers, and men beyond what the lists hold. The reader keeps what it can;
// what it keeps must be one consistent position.
#include <gtest/gtest.h>

#include "board/attack.h"
#include "board/hash.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board_test_util.h"

namespace {

TEST(HostileBoard, ThreeOrMoreCheckersLeaveOnlyTrueEvasions) {
  // Move counts from stockfish's "go perft" on the same FENs. The first two
  // are checkmate: a king step along the third checker's line is no escape.
  struct Case { const char* fen; uint64_t perft[3]; bool mated; };
  const Case cases[] = {
      {"rnbq2nr/4k3/3pp1pB/KB1nbq2/r1p2p2/8/8/8 w - - 0 1", {0, 0, 0}, true},
      {"k7/8/8/8/8/1qqqqqqp/qq1qqqK1/8 w - - 0 1", {0, 0, 0}, true},
      {"rq6/B7/3Rk3/6p1/N2PQ3/3P3R/BP4P1/1b2K3 b - - 0 1", {1, 50, 840}, false},
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    ASSERT_TRUE(pos->legal_kings) << c.fen;
    EXPECT_GE(attack_checkers(*pos).count, 3) << c.fen;
    EXPECT_EQ(attack_is_mated(*pos), c.mated) << c.fen;
    for (int d = 1; d <= 3; d++) EXPECT_EQ(perft(*pos, d), c.perft[d - 1]) << c.fen << " depth " << d;
  }
}

TEST(HostileBoard, RightsAreDecidedAfterSurplusMenLeave) {
  struct Case { const char* fen; int ep; int castle; };
  const Case cases[] = {
      // The ninth white pawn (e5) leaves the board, and with it the only
      // pawn that could take on d6.
      {"4k3/8/8/3pP3/8/8/PPPPPPPP/RNBQKBNR w KQ d6 0 1", SQUARE_NONE, CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN},
      // The seventeenth black piece is the rook on h8: no castling with it.
      {"4k2r/nnnnnnnn/nnnnnnn1/8/8/8/8/4K3 b k - 0 1", SQUARE_NONE, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Position> pos;
    capture_stderr([&] { pos = make_position(c.fen); });
    EXPECT_EQ(pos->ep_square, c.ep) << c.fen;
    EXPECT_EQ(pos->castle_flags, c.castle) << c.fen;
    // What is written back reads as the same position, with the same key.
    char text[128];
    board_to_fen(*pos, text, sizeof text);
    auto again = make_position(text);
    EXPECT_EQ(again->key, pos->key) << c.fen << " -> " << text;
    EXPECT_EQ(again->ep_square, pos->ep_square) << text;
    EXPECT_EQ(again->castle_flags, pos->castle_flags) << text;
  }
}

TEST(HostileBoard, APositionWhoseSideToMoveGivesCheckHasNoMoves) {
  // Perft and the legal generator stay inside the record: nothing to count.
  for (const char* fen : {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "3kK3/8/8/8/8/8/3P1r2/5b2 w - - 0 1",
                          "8/5pk1/6p1/8/3Q4/6PP/5PK1/1q6 w - - 0 1"}) {
    std::unique_ptr<Position> pos;
    capture_stderr([&] { pos = make_position(fen); });
    EXPECT_FALSE(pos->legal_kings) << fen;
    EXPECT_EQ(perft(*pos, 3), 0u) << fen;
  }
}

}  // namespace

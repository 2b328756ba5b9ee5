// Endgame draw knowledge: the per-colour blockade rules and the rules by
// endgame code, seen through the multipliers they leave.
#include "eval_fixture.h"

TEST_F(EvalTest, EndgameDrawRules) {
  struct Row {
    const char* what;
    const char* fen;
    int mul_white, mul_black;
  };
  const Row rows[] = {
      // The wrong rook pawn: h8 is dark, a light-squared bishop never drives
      // the king out.
      {"light bishop, h-pawn, king in the corner", "7k/8/8/8/7P/8/4B3/4K3 w - - 0 1", 0, 2},
      {"dark bishop, h-pawn, king in the corner", "7k/8/8/8/7P/8/3B4/4K3 w - - 0 1", 16, 2},
      {"lone rook pawn, king next to the corner", "6k1/8/8/8/7P/8/8/4K3 w - - 0 1", 0, 2},
      // Queen against a pawn on the seventh (here Black's a2, seen from Black:
      // a7 with the king on b7, a = 4): the queen's king is 5 steps from a1.
      {"queen against a2 pawn, king far", "8/8/7Q/5K2/8/8/pk6/8 w - - 0 1", 1, 1},
      {"queen against a2 pawn, king near", "8/8/7Q/8/4K3/8/pk6/8 w - - 0 1", 16, 16},
      {"knight and a7 pawn against Kb8", "1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1", 1, 1},
      {"knight and b7 pawn", "2k5/1P6/8/8/8/8/8/4K1N1 b - - 0 1", 16, 2},
      // Rook against pawn: with the rook's king far, the pawn's king beside it.
      {"rook against pawn, rook's king far", "7K/8/7R/8/8/8/pk6/8 w - - 0 1", 1, 1},
      {"rook against pawn, pawn's king far", "k7/8/8/8/8/8/7p/1R2K3 w - - 0 1", 16, 8},
      // Minor piece against pawn: the piece watches the pawn's path.
      {"bishop covers the path", "7k/8/8/8/8/B1p5/8/7K w - - 0 1", 1, 1},
      {"bishop off the path", "7k/8/8/8/8/2p4B/8/7K w - - 0 1", 0, 8},
      {"knight covers the path", "7k/8/8/8/8/2p5/4N3/7K w - - 0 1", 1, 1},
      {"knight covers a2 of a rook pawn", "7k/8/8/8/8/p1N5/8/7K w - - 0 1", 1, 1},
      {"knight covers only the promotion square", "7k/8/8/8/8/pN6/8/7K w - - 0 1", 0, 8},
      // Rook and pawn against rook: the defending king in front of the pawn.
      {"defender's king in front", "4k3/8/8/4P3/8/8/r7/4K2R w - - 0 1", 1, 1},
      {"defender's king cut off", "k7/8/8/4P3/8/8/r7/4K2R w - - 0 1", 16, 2},
      // Against a rook in front of a pawn on the seventh: the defending king
      // on g7 or h7 and its rook behind the pawn hold when the strong king
      // is far enough from the pawn: 2 steps with the rook on ranks 1 to 3,
      // 3 steps when it stands higher.
      {"rook behind, a2, king two away", "R7/P5k1/8/2K5/8/8/r7/8 w - - 0 1", 1, 1},
      {"rook behind, a3, king two away", "R7/P5k1/8/2K5/8/r7/8/8 w - - 0 1", 1, 1},
      {"rook behind, a2, king next to the pawn", "R7/P5k1/1K6/8/8/8/r7/8 w - - 0 1", 16, 2},
      {"rook behind, a4, king two away", "R7/P5k1/8/2K5/r7/8/8/8 w - - 0 1", 16, 2},
      {"rook behind, a4, king three away", "R7/P5k1/8/3K4/r7/8/8/8 w - - 0 1", 1, 1},
      {"rook behind, defending king on f7", "R7/P4k2/8/2K5/8/8/r7/8 w - - 0 1", 16, 2},
      // Bishop and pawn against a bishop of the same colour: no rule.
      {"bishops of one colour", "2k2b2/8/8/8/8/8/4PB2/4K3 w - - 0 1", 4, 0},
      // A single pawn blockaded by the king on a square of the colour the
      // bishop does not have.
      {"blockaded, dark bishop", "4k3/8/8/8/8/8/n3PB2/4K3 w - - 0 1", 1, 0},
      {"blockaded, light bishop", "4k3/8/8/8/8/3B4/n3P3/4K3 w - - 0 1", 4, 0},
      // Knight and pawn against a minor piece, the king blockading early.
      {"knight pawn blockaded", "4k3/8/8/8/8/4P3/8/b3KN2 w - - 0 1", 1, 0},
      {"knight pawn on the seventh", "4k3/4P3/8/8/8/8/8/b3KN2 w - - 0 1", 4, 0},
  };
  for (const Row& r : rows) {
    EvalTrace t = trace_of(r.fen);
    EXPECT_EQ(t.mul_draws[WHITE], r.mul_white) << r.what;
    EXPECT_EQ(t.mul_draws[BLACK], r.mul_black) << r.what;
  }
}

TEST_F(EvalTest, DrawRulesAreColourSymmetric) {
  // The same endings with the colours exchanged give the exchanged multipliers.
  struct Row {
    const char* white_fen;
    const char* black_fen;
  };
  const Row rows[] = {
      {"7k/8/8/8/7P/8/4B3/4K3 w - - 0 1", "4k3/4b3/8/7p/8/8/8/7K b - - 0 1"},
      {"8/8/7Q/5K2/8/8/pk6/8 w - - 0 1", "8/PK6/8/8/5k2/7q/8/8 b - - 0 1"},
      {"4k3/8/8/8/8/8/n3PB2/4K3 w - - 0 1", "4k3/N3pb2/8/8/8/8/8/4K3 b - - 0 1"},
  };
  for (const Row& r : rows) {
    EvalTrace w = trace_of(r.white_fen), b = trace_of(r.black_fen);
    EXPECT_EQ(w.mul_draws[WHITE], b.mul_draws[BLACK]) << r.white_fen;
    EXPECT_EQ(w.mul_draws[BLACK], b.mul_draws[WHITE]) << r.white_fen;
  }
}

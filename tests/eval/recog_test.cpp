// Recognised endgame draws: material signatures, king and pawn against king,
// king, bishop and rook pawn against king, bishops of one colour.
#include "board/recog.h"
#include "eval_fixture.h"

namespace {

bool draw_of(const std::string& fen) {
  auto pos = position_from(fen);
  return endgame_is_recognised_draw(*pos, 0);
}

Square sq(const char* s) { return square_make(s[0] - 'a' + FILE_A, s[1] - '1' + RANK_1); }

}  // namespace

TEST_F(EvalTest, RecognisedDraws) {
  struct Row {
    const char* what;
    const char* fen;
    bool draw;
  };
  const Row rows[] = {
      {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"king and knight, White to move", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
      {"king and knight, Black to move", "4k3/8/8/8/8/8/8/4KN2 b - - 0 1", true},
      {"king and bishop against king", "4k3/8/8/8/8/8/8/2b1K3 w - - 0 1", true},
      {"king and rook against king", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
      {"two knights have no rule here", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", false},
      // Strong king in front of the pawn, defender in opposition, attacker to move.
      {"Kd5 Pd4 against Kd7, White to move", "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", true},
      {"Kd5 Pd4 against Kd7, Black to move", "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", false},
      {"Ke4 Pd4 against Ke6, White to move", "8/8/4k3/8/3PK3/8/8/8 w - - 0 1", true},
      {"Ke4 Pd4 against Ke6, Black to move", "8/8/4k3/8/3PK3/8/8/8 b - - 0 1", false},
      {"rook pawn, defender next to the corner", "1k6/8/8/PK6/8/8/8/8 w - - 0 1", true},
      {"rook pawn on the h-file", "6k1/8/8/6KP/8/8/8/8 w - - 0 1", true},
      {"defender in front of the pawn", "8/8/3k4/8/3P4/8/8/3K4 w - - 0 1", true},
      // Black's pawn: the same rules seen from Black's side.
      {"black Kd4 Pd5 against Kd2, Black to move", "8/8/8/3p4/3k4/8/3K4/8 b - - 0 1", true},
      {"black Kd4 Pd5 against Kd2, White to move", "8/8/8/3p4/3k4/8/3K4/8 w - - 0 1", false},
      {"black rook pawn, defender in the corner", "8/8/8/8/8/6k1/7p/7K w - - 0 1", true},
      // The wrong bishop: it cannot drive the king from the corner.
      {"Kc1 Pa4 Bc4 against Kb7", "8/1k6/8/8/P1B5/8/8/2K5 w - - 0 1", false},
      {"Kc1 Pa4 Bd4 against Kb7", "8/1k6/8/8/P2B4/8/8/2K5 w - - 0 1", true},
      {"black Pa5 Bc5 against Kb2", "2k5/8/8/p1b5/8/8/1K6/8 w - - 0 1", false},
      {"black Pa5 Bd5 against Kb2", "2k5/8/8/p2b4/8/8/1K6/8 w - - 0 1", true},
      {"bishops of one colour", "4k3/8/8/8/8/8/8/1b2KB2 w - - 0 1", true},
      {"bishops of opposite colours", "4k3/8/8/8/8/8/8/2b1KB2 w - - 0 1", false},
      // Five men: the search's entry answers false without probing.
      {"five men", "4k3/8/8/8/8/8/8/NB2KB2 w - - 0 1", false},
  };
  for (const Row& r : rows) EXPECT_EQ(draw_of(r.fen), r.draw) << r.what;
}

TEST_F(EvalTest, KingAndPawnRulesOnNormalisedSquares) {
  // Pawn on the seventh with the defender in front: a draw only when the
  // attacking king cannot take the promotion square in time.
  EXPECT_TRUE(kpk_is_draw(sq("d7"), sq("c6"), sq("d8"), 0));
  EXPECT_FALSE(kpk_is_draw(sq("d7"), sq("c6"), sq("d8"), 1));
  EXPECT_TRUE(kpk_is_draw(sq("d7"), sq("a1"), sq("d8"), 1));
  EXPECT_FALSE(kpk_is_draw(sq("d7"), sq("a1"), sq("d8"), 0));
  // Defender two squares in front of a pawn on the sixth.
  EXPECT_TRUE(kpk_is_draw(sq("d6"), sq("a1"), sq("d8"), 0));
  EXPECT_FALSE(kpk_is_draw(sq("d6"), sq("e6"), sq("d8"), 0));
  EXPECT_TRUE(kpk_is_draw(sq("d6"), sq("e6"), sq("d8"), 1));
  // Rook pawn: the attacking king stuck on the a-file, defender on the c-file.
  EXPECT_TRUE(kpk_is_draw(sq("a4"), sq("a6"), sq("c7"), 0));
  EXPECT_FALSE(kpk_is_draw(sq("a4"), sq("a6"), sq("d7"), 0));
  // ... but not with the pawn on the seventh and its king behind it: with
  // its side to move it queens, and with the king on a6 the defender on c8
  // cannot reach b7 or b8 either.
  EXPECT_FALSE(kpk_is_draw(sq("a7"), sq("a2"), sq("c8"), 0));
  EXPECT_FALSE(kpk_is_draw(sq("a7"), sq("a6"), sq("c8"), 1));
  // A pawn on its second rank counts as one square further on.
  EXPECT_FALSE(kpk_is_draw(sq("a2"), sq("a5"), sq("c3"), 0));
  EXPECT_TRUE(kpk_is_draw(sq("a3"), sq("a5"), sq("c4"), 0));
  // Nothing recognised: not a draw.
  EXPECT_FALSE(kpk_is_draw(sq("d4"), sq("f2"), sq("h8"), 0));

  EXPECT_TRUE(kbpk_is_draw(sq("a5"), sq("e1"), sq("b8")));
  EXPECT_FALSE(kbpk_is_draw(sq("a5"), sq("d1"), sq("b8")));
  EXPECT_FALSE(kbpk_is_draw(sq("a5"), sq("e1"), sq("c8")));
  EXPECT_FALSE(kbpk_is_draw(sq("b5"), sq("e1"), sq("b8")));
}

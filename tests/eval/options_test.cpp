// Every evaluation option at 0, at its default and at its maximum, seen
// through the term it scales in the evaluation's trace.
#include "eval_fixture.h"

namespace {

EvalTerm term_at(const char* option, const char* value, const char* fen, EvalTermId id) {
  eval_test_set_option(option, value);
  return trace_of(fen).term[id];  // set up afresh: piece-square sums follow the new table
}

// A middlegame with a passed c-pawn, weak pawns, queens on the board, a
// castled White king and a Black king on an open centre file.
constexpr const char* BUSY = "r3k2r/p2q1p1p/6p1/2Pp4/3P1B2/1QN2N2/P4PPP/R4RK1 w kq - 0 1";
// Rook and queen bearing down on White's king.
constexpr const char* ATTACK = "4k1r1/8/8/8/7q/8/6P1/6K1 w - - 0 1";

}  // namespace

TEST_F(EvalTest, PercentOptionsScaleTheirTerms) {
  struct Row {
    const char* option;
    const char* fen;
    EvalTermId term;
  };
  const Row rows[] = {
      {"Material", "4k3/pp6/8/8/8/8/PPP5/RNB1K3 w - - 0 1", TERM_MATERIAL},
      {"Pawn Structure", BUSY, TERM_PAWN_STRUCTURE},
      {"Passed Pawns", "4k3/8/1P6/8/8/8/5p2/4K3 w - - 0 1", TERM_PASSED_PAWNS},
      {"King Safety", BUSY, TERM_KING_SHELTER},
  };
  // For these a weight w scales the term as x * w / 256: nothing at 0, the
  // full term at 100, exactly twice that at 200.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.option);
    EvalTerm full = term_at(r.option, "100", r.fen, r.term);
    EvalTerm none = term_at(r.option, "0", r.fen, r.term);
    EvalTerm twice = term_at(r.option, "200", r.fen, r.term);
    EXPECT_TRUE(full.op != 0 || full.eg != 0);
    EXPECT_EQ(none.op, 0);
    EXPECT_EQ(none.eg, 0);
    EXPECT_EQ(twice.op, 2 * full.op);
    EXPECT_EQ(twice.eg, 2 * full.eg);
    eval_test_set_option(r.option, "100");
  }
}

TEST_F(EvalTest, PassedPawnsOptionActsOnBothPhasesOfTheNetSum) {
  const char* fen = "4k3/8/1P6/8/8/8/5p2/4K3 w - - 0 1";
  eval_test_set_option("Passed Pawns", "200");
  EvalTrace t = trace_of(fen);
  int op = t.side[TERM_PASSED_PAWNS][WHITE].op - t.side[TERM_PASSED_PAWNS][BLACK].op;
  int eg = t.side[TERM_PASSED_PAWNS][WHITE].eg - t.side[TERM_PASSED_PAWNS][BLACK].eg;
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].op, op * 2);
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].eg, eg * 2);
}

TEST_F(EvalTest, PieceSquareOptionScalesPiecesButNotPawnsOrKings) {
  // Linear in the weight: the step from 0 to 100 equals the step from 100 to 200.
  EvalTerm none = term_at("Piece Square Tables", "0", BUSY, TERM_PST);
  EvalTerm full = term_at("Piece Square Tables", "100", BUSY, TERM_PST);
  EvalTerm twice = term_at("Piece Square Tables", "200", BUSY, TERM_PST);
  EXPECT_NE(full.op, none.op);
  EXPECT_EQ(twice.op - full.op, full.op - none.op);
  EXPECT_EQ(twice.eg - full.eg, full.eg - none.eg);
  // Kings and pawns only: the option changes nothing.
  const char* pawns = "4k3/pp6/8/8/4P3/8/PPP5/4K3 w - - 0 1";
  EvalTerm p0 = term_at("Piece Square Tables", "0", pawns, TERM_PST);
  EvalTerm p2 = term_at("Piece Square Tables", "200", pawns, TERM_PST);
  EXPECT_EQ(p0.op, p2.op);
  EXPECT_EQ(p0.eg, p2.eg);
}

TEST_F(EvalTest, PieceActivityScalesMobilityBy256thsAnd320ths) {
  eval_test_set_option("Piece Activity", "100");
  EvalTrace t = trace_of(BUSY);
  int op = t.side[TERM_MOBILITY][WHITE].op - t.side[TERM_MOBILITY][BLACK].op;
  int eg = t.side[TERM_MOBILITY][WHITE].eg - t.side[TERM_MOBILITY][BLACK].eg;
  ASSERT_NE(op, 0);
  EXPECT_EQ(t.term[TERM_MOBILITY].op, op);
  EXPECT_EQ(t.term[TERM_MOBILITY].eg, eg * 256 / 320);
  EvalTerm none = term_at("Piece Activity", "0", BUSY, TERM_MOBILITY);
  EXPECT_EQ(none.op, 0);
  EXPECT_EQ(none.eg, 0);
  EvalTerm twice = term_at("Piece Activity", "200", BUSY, TERM_MOBILITY);
  EXPECT_EQ(twice.op, op * 2);
  EXPECT_EQ(twice.eg, eg * 512 / 320);
}

TEST_F(EvalTest, KingAttackOptionScalesOnlyTheAttackBySeveralPieces) {
  // Queen h4 in White's half (first part 13) and rook g8: second part 60.
  const char* fen = ATTACK;
  EXPECT_EQ(term_at("King Attack", "100", fen, TERM_KING_ATTACK).op, -(13 + 60));
  EXPECT_EQ(term_at("King Attack", "0", fen, TERM_KING_ATTACK).op, -13);
  EXPECT_EQ(term_at("King Attack", "200", fen, TERM_KING_ATTACK).op, -(13 + 120));
}

TEST_F(EvalTest, MaterialBonusOptionsAddTheirValues) {
  // White: bishop pair, a rook and a pawn up in pieces: exchange bonus as well.
  const char* fen = "4k3/pp6/8/8/8/8/PP6/2B1KB1R w - - 0 1";
  EvalTerm base = term_at("Exchange Bonus", "0", fen, TERM_MATERIAL);
  EvalTerm def = term_at("Exchange Bonus", "15", fen, TERM_MATERIAL);
  EvalTerm max = term_at("Exchange Bonus", "50", fen, TERM_MATERIAL);
  EXPECT_EQ(def.op - base.op, 15);
  EXPECT_EQ(def.eg - base.eg, 15);
  EXPECT_EQ(max.op - base.op, 50);
  EXPECT_EQ(max.eg - base.eg, 50);

  EvalTerm no_pair = term_at("Bishop Pair Opening", "0", fen, TERM_MATERIAL);
  EvalTerm pair = term_at("Bishop Pair Opening", "50", fen, TERM_MATERIAL);
  EvalTerm big_pair = term_at("Bishop Pair Opening", "100", fen, TERM_MATERIAL);
  EXPECT_EQ(pair.op - no_pair.op, 50);
  EXPECT_EQ(big_pair.op - no_pair.op, 100);
  EXPECT_EQ(big_pair.eg, no_pair.eg);  // the opening option leaves the endgame alone

  EvalTerm no_pair_eg = term_at("Bishop Pair Endgame", "0", fen, TERM_MATERIAL);
  EvalTerm pair_eg = term_at("Bishop Pair Endgame", "70", fen, TERM_MATERIAL);
  EvalTerm big_pair_eg = term_at("Bishop Pair Endgame", "100", fen, TERM_MATERIAL);
  EXPECT_EQ(pair_eg.eg - no_pair_eg.eg, 70);
  EXPECT_EQ(big_pair_eg.eg - no_pair_eg.eg, 100);
  EXPECT_EQ(big_pair_eg.op, no_pair_eg.op);
}

TEST_F(EvalTest, KingEndgameOptionsMoveTheKingEntries) {
  // White king d4 (centre 3 + 4), Black king e8 (centre 0 - 3, no corner).
  const char* centre = "4k3/8/8/8/3K4/8/8/8 w - - 0 1";
  EXPECT_EQ(term_at("King Centre Endgame", "0", centre, TERM_PST).eg, 0);
  EXPECT_EQ(term_at("King Centre Endgame", "5", centre, TERM_PST).eg, 50);
  EXPECT_EQ(term_at("King Centre Endgame", "15", centre, TERM_PST).eg, 150);
  eval_test_set_option("King Centre Endgame", "5");
  // White king a1: centre -6 and corner -3; Black king e8 as before.
  const char* corner = "4k3/8/8/8/8/8/8/K7 w - - 0 1";
  EXPECT_EQ(term_at("King Escape Endgame", "0", corner, TERM_PST).eg, -30 + 15);
  EXPECT_EQ(term_at("King Escape Endgame", "2", corner, TERM_PST).eg, -30 - 6 + 15);
  EXPECT_EQ(term_at("King Escape Endgame", "15", corner, TERM_PST).eg, -30 - 45 + 15);
}

TEST_F(EvalTest, PawnHolesSwitchesTheMobilityVariant) {
  const char* fen = "4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1";
  EXPECT_EQ(term_at("Pawn Holes", "false", fen, TERM_MOBILITY).op, 26);
  EXPECT_EQ(term_at("Pawn Holes", "true", fen, TERM_MOBILITY).op, 16);
}

TEST_F(EvalTest, ScoresMoveWithTheOptions) {
  // The final score follows a weight change, not only the trace.
  struct Row {
    const char* option;
    const char* fen;
  };
  const Row rows[] = {
      {"Material", BUSY},       {"Pawn Structure", BUSY}, {"Passed Pawns", BUSY}, {"Piece Square Tables", BUSY},
      {"Piece Activity", BUSY}, {"King Safety", BUSY},    {"King Attack", ATTACK},
  };
  for (const Row& r : rows) {
    auto before = position_from(r.fen);
    int score = eval_full(*before);
    eval_test_set_option(r.option, "0");
    auto pos = position_from(r.fen);
    EXPECT_NE(eval_full(*pos), score) << r.option;
    eval_test_set_option(r.option, "100");
    pos = position_from(r.fen);
    EXPECT_EQ(eval_full(*pos), score) << r.option;
  }
}

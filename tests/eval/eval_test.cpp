// The evaluation driver: tempo, blending, the draw exit, passed pawns, the
// king shelter, opposite-coloured bishops, damping and the lazy exits.
#include <algorithm>

#include "eval/king.h"
#include "eval_fixture.h"

TEST_F(EvalTest, StartPositionScoresTheTempoForEitherSide) {
  auto white = position_from(START_FEN);
  auto black = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(eval_full(*white), 20);
  EXPECT_EQ(eval_full(*black), 20);
  EvalTrace t = trace_full(*black);
  EXPECT_EQ(t.term[TERM_TEMPO].op, -20);
  EXPECT_EQ(t.term[TERM_TEMPO].eg, -10);
  EXPECT_EQ(t.exit, EVAL_EXIT_FULL);
}

TEST_F(EvalTest, BothSidesUnableToWinScoresExactlyZero) {
  for (const char* fen : {"r3k3/8/8/8/8/8/8/4K2R w - - 0 1", "r3k3/8/8/8/8/8/8/4K2R b - - 0 1",
                          "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1"}) {
    auto pos = position_from(fen);
    EvalTrace t = trace_full(*pos);
    EXPECT_EQ(t.score, 0) << fen;
    EXPECT_EQ(t.exit, EVAL_EXIT_DRAWN) << fen;
    EXPECT_EQ(eval_full(*pos), 0) << fen;
  }
}

TEST_F(EvalTest, BlendTruncatesTowardZero) {
  EXPECT_EQ(eval_interpolate(100, 0, 128), 50);
  EXPECT_EQ(eval_interpolate(-3, 0, 128), -1);
  EXPECT_EQ(eval_interpolate(3, 0, 128), 1);
  EXPECT_EQ(eval_interpolate(10, 30, 256), 30);
  EXPECT_EQ(eval_interpolate(10, 30, 0), 10);
}

TEST_F(EvalTest, ScoreIsTheBlendOfTheTermsForTheSideToMove) {
  for (const char* fen : {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                          "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4",
                          "8/5pk1/4p1p1/3n4/3P4/4B1P1/5PK1/8 b - - 0 40"}) {
    auto pos = position_from(fen);
    EvalTrace t = trace_full(*pos);
    int op = 0, eg = 0;
    for (int i = 0; i < TERM_COUNT; i++) {
      op += t.term[i].op;
      eg += t.term[i].eg;
    }
    EXPECT_EQ(op, t.op);
    EXPECT_EQ(eg, t.eg);
    EXPECT_EQ(t.blended, eval_interpolate(op, eg, t.phase));
    EXPECT_EQ(t.score, pos->side_to_move == WHITE ? t.damped : -t.damped);
    EXPECT_EQ(t.score, eval_full(*pos));
  }
}

TEST_F(EvalTest, PassedPawnAgainstBareKing) {
  struct Row {
    const char* what;
    const char* fen;
    int opening, endgame;
  };
  const Row rows[] = {
      // Out of the square, pawn to move: a = 1023; L = 1023 - 5 * 7 + 21 * 7.
      {"unstoppable, to move", "8/1P6/8/8/8/8/8/K6k w - - 0 1", 74, 21 + 1135},
      // The defender to move: still outside (2 < 7), a = 978.
      {"unstoppable, not to move", "8/1P6/8/8/8/8/8/K6k b - - 0 1", 74, 21 + 1090},
      // Defender next to the queening square, the push loses the pawn: a = 128.
      {"caught", "8/1Pk5/8/8/8/8/8/K7 w - - 0 1", 74, 21 + 114},
      // A fourth-rank pawn far from both kings, free to advance: a = 192,
      // F = 26: opening 11 + (63 * 26 + 128) / 256, endgame 21 + (26 * L + 128) / 256.
      {"fourth rank", "k7/8/8/8/3P4/8/8/7K w - - 0 1", 11 + 6, 21 + (26 * (192 - 5 * 4 + 21 * 3) + 128) / 256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EvalTrace t = trace_of(r.fen);
    ASSERT_TRUE(t.has_side[TERM_PASSED_PAWNS]);
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].op, r.opening);
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].eg, r.endgame);
    EXPECT_EQ(t.term[TERM_PASSED_PAWNS].op, r.opening);
    EXPECT_EQ(t.term[TERM_PASSED_PAWNS].eg, r.endgame);
  }
}

TEST_F(EvalTest, PassedPawnInAQueenEnding) {
  // King and queen each, and a passed pawn on its fifth rank or beyond: L
  // gains 5100 / (L + 85). Here the own king stands in front of the pawn
  // (front occupied, so a = 160 with the king escorting, else 128) and the
  // black king on a1; endgame = 21 + (F x L + 128) / 256, F = 77 on the
  // fifth rank, 154 on the sixth, 26 on the fourth.
  struct Row {
    const char* what;
    const char* fen;
    int opening, endgame;
  };
  const Row rows[] = {
      // L = 128 + 21 x 5 = 233, + 5100 / 318 = 16: 249.
      {"fifth rank", "7q/8/4K3/4P3/8/3Q4/8/k7 w - - 0 1", 11 + 19, 21 + (77 * 249 + 128) / 256},
      // A knight more: not a queen ending, L stays 233.
      {"fifth rank, a knight more", "7q/8/4K3/4P3/8/3Q3N/8/k7 w - - 0 1", 11 + 19, 21 + (77 * 233 + 128) / 256},
      // Escorted on the sixth: L = 160 + 21 x 6 = 286, + 5100 / 371 = 13.
      {"sixth rank", "7q/4K3/4P3/8/8/3Q4/8/k7 w - - 0 1", 11 + 38, 21 + (154 * 299 + 128) / 256},
      // The fourth rank gets nothing: L = 128 + 21 x 4 = 212.
      {"fourth rank", "7q/8/8/4K3/4P3/3Q4/8/k7 w - - 0 1", 11 + 6, 21 + (26 * 212 + 128) / 256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EvalTrace t = trace_of(r.fen);
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].op, r.opening);
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].eg, r.endgame);
  }
}

TEST_F(EvalTest, PassedPawnsOfBothColoursNet) {
  // Mirror images: the two passed pawns cancel exactly.
  EvalTrace t = trace_of("4k3/8/8/1p6/6P1/8/8/4K3 w - - 0 1");
  EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].op, t.side[TERM_PASSED_PAWNS][BLACK].op);
  EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].eg, t.side[TERM_PASSED_PAWNS][BLACK].eg);
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].op, 0);
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].eg, 0);
  EXPECT_GT(t.side[TERM_PASSED_PAWNS][WHITE].eg, 0);
}

// On its second or third rank a passed pawn's rank factor is 0, so its value
// is 11 + (63 * 0 + 128) / 256 = 11 in the opening and 21 + (0 * L + 128) / 256
// = 21 in the endgame, whatever base value L its kings, its square in front
// or a bare enemy king would give it. On the fourth rank (factor 26) the
// same pawn's value does depend on them.
TEST_F(EvalTest, PassedPawnBelowItsFourthRankIsWorthItsBaseOnly) {
  struct Row {
    const char* what;
    const char* fen;
    Colour side;
  };
  const Row rows[] = {
      {"a2 against a bare king, to move", "8/8/8/8/8/8/P7/K6k w - - 0 1", WHITE},
      {"a2 against a bare king far away, not to move", "7k/8/8/8/8/8/P7/K7 b - - 0 1", WHITE},
      {"a3 blocked by a knight", "4k3/8/8/8/8/n7/P7/4K3 w - - 0 1", WHITE},
      {"c3 escorted by its king", "4k3/8/8/8/8/2P5/3K4/8 w - - 0 1", WHITE},
      {"black h7 with a rook ahead", "4k3/7p/8/8/8/8/8/4K2R w - - 0 1", BLACK},
      {"black h6 blocked by the enemy king", "4k3/8/7p/7K/8/8/8/8 b - - 0 1", BLACK},
  };
  for (const Row& r : rows) {
    EvalTrace t = trace_of(r.fen);
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][r.side].op, 11) << r.what;
    EXPECT_EQ(t.side[TERM_PASSED_PAWNS][r.side].eg, 21) << r.what;
  }
  EvalTrace near = trace_of("4k3/8/8/8/P7/8/8/K7 w - - 0 1");
  EvalTrace far = trace_of("k7/8/8/8/P7/8/8/7K w - - 0 1");
  EXPECT_NE(near.side[TERM_PASSED_PAWNS][WHITE].eg, far.side[TERM_PASSED_PAWNS][WHITE].eg);
}

TEST_F(EvalTest, PassedPawnsOptionZeroRemovesTheTerm) {
  eval_test_set_option("Passed Pawns", "0");
  EvalTrace t = trace_of("8/1P6/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].op, 0);
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].eg, 0);
  EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].eg, 1156);  // still computed, weighted to nothing
  eval_test_set_option("Passed Pawns", "50");
  t = trace_of("8/1P6/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].op, 37);
  EXPECT_EQ(t.term[TERM_PASSED_PAWNS].eg, 578);
}

TEST_F(EvalTest, KingShelterPenalties) {
  struct Row {
    const char* what;
    const char* fen;
    int white_penalty;
  };
  // Black has a queen and a rook, so White's king is in danger; Black's is not.
  const Row rows[] = {
      {"f2 g2 h2: all at home", "3qk2r/8/8/8/8/8/5PPP/6K1 w - - 0 1", 17},
      {"g-pawn on g3", "3qk2r/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", 22},
      {"no g-pawn", "3qk2r/8/8/8/8/8/5P1P/6K1 w - - 0 1", 72},
      {"h-file king, corner file counted once", "3qk2r/8/8/8/8/8/6PP/7K w - - 0 1", 17},
      {"king left its first two ranks", "3qk2r/8/8/8/8/6K1/5PPP/8 w - - 0 1", 50},
      {"storming pawn on h4", "3qk2r/8/8/8/7p/8/5PPP/6K1 w - - 0 1", 17 + 30},
      {"storming pawns g3 and f5", "3qk2r/8/8/5p2/8/6p1/5P1P/6K1 w - - 0 1", 2 * 36 + 10 + 60},
      {"no queen against it", "3rk2r/8/8/8/8/8/5P1P/6K1 w - - 0 1", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto pos = position_from(r.fen);
    MaterialInfo mat;
    material_compute(mat, *pos);
    EXPECT_EQ(eval_king_shelter(*pos, mat, WHITE), r.white_penalty);
    EXPECT_EQ(eval_king_shelter(*pos, mat, BLACK), 0);
    EvalTrace t = trace_full(*pos);
    EXPECT_EQ(t.term[TERM_KING_SHELTER].op, -r.white_penalty);
    EXPECT_EQ(t.term[TERM_KING_SHELTER].eg, 0);
  }
}

TEST_F(EvalTest, KingSafetyOptionScalesTheShelter) {
  const char* fen = "3qk2r/8/8/8/8/6P1/5P1P/6K1 w - - 0 1";
  eval_test_set_option("King Safety", "0");
  EXPECT_EQ(trace_of(fen).term[TERM_KING_SHELTER].op, 0);
  eval_test_set_option("King Safety", "200");
  EXPECT_EQ(trace_of(fen).term[TERM_KING_SHELTER].op, -44);
  eval_test_set_option("King Safety", "50");
  EXPECT_EQ(trace_of(fen).term[TERM_KING_SHELTER].op, -11);
}

TEST_F(EvalTest, OppositeBishopsHalveTheMultipliers) {
  // Dark-squared f2 bishop against light-squared f7 bishop, White two pawns up.
  EvalTrace opposite = trace_of("2k5/5b2/8/8/8/3P4/4PB2/4K3 w - - 0 1");
  EXPECT_TRUE(opposite.opposite_bishops);
  EXPECT_EQ(opposite.mul_draws[WHITE], 16);
  EXPECT_EQ(opposite.mul_final[WHITE], 8);
  EXPECT_GT(opposite.blended, 0);
  EXPECT_EQ(opposite.damped, opposite.blended * 8 / 16);
  // Bishops on squares of one colour: no halving.
  EvalTrace same = trace_of("2k2b2/8/8/8/8/3P4/4PB2/4K3 w - - 0 1");
  EXPECT_FALSE(same.opposite_bishops);
  EXPECT_EQ(same.mul_final[WHITE], 16);
  EXPECT_EQ(same.damped, same.blended);
  // One pawn up, with the defending bishop guarding the pawn's path: the
  // ending is drawn by rule before the halving.
  EvalTrace drawn = trace_of("2k5/5b2/8/8/8/8/4PB2/4K3 w - - 0 1");
  EXPECT_EQ(drawn.mul_draws[WHITE], 1);
  EXPECT_EQ(drawn.mul_final[WHITE], 0);
  EXPECT_EQ(drawn.score, 0);
}

TEST_F(EvalTest, MultipliersDampOnlyTheSideTheyBelongTo) {
  // A lone knight cannot win: White's plus is damped to nothing.
  auto knight = position_from("4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
  EXPECT_EQ(eval_full(*knight), 0);
  // Two knights against a pawn: a sixteenth of White's plus survives.
  EvalTrace nn = trace_of("4k3/4p3/8/8/8/8/8/3NKN2 w - - 0 1");
  EXPECT_EQ(nn.mul_final[WHITE], 1);
  EXPECT_EQ(nn.damped, nn.blended / 16);
  // A full multiplier leaves the score alone.
  EvalTrace rook = trace_of("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(rook.damped, rook.blended);
}

TEST_F(EvalTest, LazyExitsSkipTheLateTermsFarOutsideTheWindow) {
  // Four pieces a side, no queens (no king attack term).
  auto pos = position_from("r1b1k2r/pppp1ppp/2n2n2/8/8/2N2N2/PPPPPPPP/R1B1KB1R w KQkq - 0 1");
  EvalTrace t;
  int far = eval_position_trace(*pos, -20001, -20000, 0, t);
  ASSERT_EQ(t.exit, EVAL_EXIT_LAZY1);
  int s1 = t.blended;  // White moves: the score before king attack and mobility
  EXPECT_EQ(far, s1);
  EXPECT_EQ(t.term[TERM_MOBILITY].op, 0);

  // Above the first margin but within the second: the second exit.
  int beta = s1 - 200;
  EXPECT_EQ(eval_position_trace(*pos, beta - 1, beta, 0, t), s1);
  EXPECT_EQ(t.exit, EVAL_EXIT_LAZY2);
  // A PV window has wider margins: 200 is inside 335 but not 175.
  eval_position_trace(*pos, beta - 10, beta, 0, t);
  EXPECT_EQ(t.exit, EVAL_EXIT_LAZY2);
  beta = s1 - 170;
  eval_position_trace(*pos, beta - 10, beta, 0, t);
  EXPECT_EQ(t.exit, EVAL_EXIT_FULL);
  eval_position_trace(*pos, beta - 1, beta, 0, t);
  EXPECT_EQ(t.exit, EVAL_EXIT_LAZY2);
  // Failing low works the same way.
  int alpha = s1 + 300;
  EXPECT_EQ(eval_position_trace(*pos, alpha, alpha + 1, 0, t), s1);
  EXPECT_EQ(t.exit, EVAL_EXIT_LAZY1);
  // Inside every margin: the full evaluation.
  EXPECT_EQ(eval_position_trace(*pos, s1 - 100, s1 - 99, 0, t), eval_full(*pos));
  EXPECT_EQ(t.exit, EVAL_EXIT_FULL);
}

TEST_F(EvalTest, NoLazyExitWithFewPieces) {
  // Black has only three pieces counting the king.
  auto pos = position_from("4k3/8/2n2n2/8/8/2N2N2/PPPPPPPP/R1B1KB1R w KQ - 0 1");
  EvalTrace t;
  int score = eval_position_trace(*pos, -20001, -20000, 0, t);
  EXPECT_EQ(t.exit, EVAL_EXIT_FULL);
  EXPECT_EQ(score, eval_full(*pos));
}

TEST_F(EvalTest, EvaluationWithoutCachesIsTheSame) {
  const char* fens[] = {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                        "8/5pk1/4p1p1/3n4/3P4/4B1P1/5PK1/8 w - - 0 40", "7k/8/8/8/7P/8/4B3/4K3 w - - 0 1"};
  int cached[4];
  for (int i = 0; i < 4; i++) {
    auto pos = position_from(fens[i]);
    eval_full(*pos);  // fills the caches
    cached[i] = eval_full(*pos);
  }
  // A thread whose tables could not be allocated computes every record.
  material_tables_reset();
  pawn_tables_reset();
  eval_score_tables_reset();
  ASSERT_EQ(material_cache[0].table, nullptr);
  ASSERT_EQ(pawn_cache[0].table, nullptr);
  for (int i = 0; i < 4; i++) {
    auto pos = position_from(fens[i]);
    EXPECT_EQ(eval_full(*pos), cached[i]) << fens[i];
  }
}

TEST_F(EvalTest, WeightChangeTakesEffectOnCachedRecords) {
  auto pos = position_from("4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
  EXPECT_EQ(trace_full(*pos).term[TERM_PAWN_STRUCTURE].op, -40);
  EXPECT_EQ(trace_full(*pos).term[TERM_MATERIAL].op, 150);
  eval_test_set_option("Pawn Structure", "0");
  eval_test_set_option("Material", "50");
  EXPECT_EQ(trace_full(*pos).term[TERM_PAWN_STRUCTURE].op, 0);
  EXPECT_EQ(trace_full(*pos).term[TERM_MATERIAL].op, 75);
}

TEST_F(EvalTest, FaultyPositionsAreScoredWithoutReadingOutsideTheLists) {
  // No black king: the set-up keeps the position but marks it; it scores 0.
  auto pos = position_from("8/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_FALSE(pos->legal_kings);
  EXPECT_EQ(eval_full(*pos), 0);
  // A pawn on its last rank (kept by the set-up) is not scored as a passer
  // with a square in front of it.
  auto last = position_from("P3k3/8/8/8/8/8/8/4K2k w - - 0 1");
  eval_full(*last);
  auto promoted = position_from("1P2k3/8/8/8/8/8/8/K7 w - - 0 1");
  EvalTrace t = trace_full(*promoted);
  EXPECT_EQ(t.side[TERM_PASSED_PAWNS][WHITE].op, 0);
}

// The score table answers a repeated position for any window exactly as the
// evaluation itself would; the trace version never uses the table, so it is
// the judge. Each position is asked in a shuffled order of windows around
// its own lazy-exit scores, so records that stop at the first or second
// exit meet windows that need more, and are extended.
TEST_F(EvalTest, ScoreTableAnswersEveryWindowAsTheEvaluation) {
  std::mt19937 rng(77);
  int lazy_answers = 0, full_answers = 0;
  int positions = for_random_positions(2, [&](Position& pos, const std::string& fen) {
    EvalTrace t;
    eval_position_trace(pos, -VALUE_INFINITE, VALUE_INFINITE, 0, t);
    int us_blend = pos.side_to_move == WHITE ? t.blended : -t.blended;
    std::vector<std::pair<int, int>> windows = {{-VALUE_INFINITE, VALUE_INFINITE}};
    for (int offset : {-400, -340, -300, -200, -170, -150, -100, 0, 100, 150, 170, 200, 300, 340, 400}) {
      int edge = us_blend + offset;
      windows.push_back({edge - 1, edge});   // null window
      windows.push_back({edge - 20, edge});  // PV window
      windows.push_back({edge, edge});       // the futility test's empty window
    }
    std::shuffle(windows.begin(), windows.end(), rng);
    for (int pass = 0; pass < 2; pass++)
      for (auto [alpha, beta] : windows) {
        EvalTrace judge;
        int expected = eval_position_trace(pos, alpha, beta, 0, judge);
        (judge.exit == EVAL_EXIT_FULL ? full_answers : lazy_answers)++;
        ASSERT_EQ(eval_position(pos, alpha, beta, 0), expected) << fen << " window " << alpha << " " << beta;
      }
  });
  EXPECT_GT(positions, 1000);
  EXPECT_GT(lazy_answers, 0);
  EXPECT_GT(full_answers, 0);
}

TEST_F(EvalTest, WeightChangeTakesEffectOnStoredScores) {
  auto pos = position_from("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  int before = eval_full(*pos);
  ASSERT_EQ(eval_full(*pos), before);  // now from the table
  eval_test_set_option("Piece Activity", "0");
  EvalTrace t = trace_full(*pos);
  EXPECT_EQ(t.term[TERM_MOBILITY].op, 0);
  EXPECT_NE(t.score, before);
  EXPECT_EQ(eval_full(*pos), t.score);
}

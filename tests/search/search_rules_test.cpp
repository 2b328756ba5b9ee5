// The per-move rules: passed-pawn moves, check extensions, history drop,
// futility and late-move reductions at scout nodes, the hanging-piece rules,
// the PV reduction, the capture and en-passant extensions at PV nodes and
// the depth rule of search_verify. Expected depths are worked out from the
// rules with the thresholds written out in each table.
#include "search/rules.h"

#include "search_fixture.h"

namespace {

class SearchRulesTest : public SearchFixture {
 protected:
  Move move(const Position& pos, const char* text) { return move_from_text(pos, text); }

  ScoutNode scout(int depth, int moves_searched, int alpha = 0) {
    return ScoutNode{depth, alpha, alpha + 1, false, false, moves_searched, VALUE_NONE, false, 0};
  }
};

TEST_F(SearchRulesTest, PassedPawnMove) {
  struct Case {
    const char* fen;
    const char* move;
    bool passed;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", true},
      {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false},   // blocked on its file
      {"4k3/3p4/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false},   // guarded from d7
      {"4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", "e2e4", false},   // d5 still ahead of e4
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", true},    // d4 is beside, not ahead
      {"4k3/8/8/8/8/8/4PP2/4K3 w - - 0 1", "f2f3", true},     // own pawn beside does not matter
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", "e3e4", true},    // own pawn behind does not matter
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", false},      // not a pawn
      {"4k3/3p4/8/8/8/8/8/4K3 b - - 0 1", "d7d5", true},
      {"4k3/3p4/8/8/4P3/8/8/4K3 b - - 0 1", "d7d5", false},
  };
  for (const auto& c : cases) {
    Position pos;
    board_from_fen(pos, c.fen);
    EXPECT_EQ(passed_pawn_move(pos, move(pos, c.move)), c.passed) << c.fen << " " << c.move;
  }
}

TEST_F(SearchRulesTest, CheckExtensionAtScoutNodes) {
  // Rxe7+ loses the rook to the king: a losing capture that checks.
  const char* fen = "4k3/4n3/8/8/8/8/8/4RK2 w - - 0 1";
  struct Case {
    const char* style;
    int depth;
    bool extended;
  } cases[] = {
      {"Tactical", 1, true},     // depth 1 extends every check
      {"Tactical", 4, false},    // below the tactical depth a losing check is not extended
      {"Positional", 4, true},   // a positional thread extends every check
  };
  for (const auto& c : cases) {
    option_set("Playing Style", c.style);
    Position& pos = prepare(fen, 8);
    ASSERT_LT(c.depth, search_params[0].tactical_depth);
    const Move m = move(pos, "e1e7");
    ScoutNode node = scout(c.depth, 5);
    int new_depth;
    bool reduced;
    EXPECT_TRUE(scout_rule(node, pos, m, MOVE_VALUE_BAD_CAPTURE, 0, new_depth, reduced));
    EXPECT_EQ(new_depth, c.extended ? c.depth : c.depth - 1) << c.style << " " << c.depth;
    EXPECT_FALSE(reduced);
    bool gives_check;
    EXPECT_EQ(new_depth_scout(c.depth, m, pos, MOVE_VALUE_BAD_CAPTURE, 0, gives_check),
              c.extended && search_params[0].tactical ? c.depth : (c.depth == 1 ? 1 : c.depth - 1));
    EXPECT_TRUE(gives_check);
  }
}

TEST_F(SearchRulesTest, QuietMovesAtScoutNodes) {
  // A quiet, non-checking knight move in a middlegame position.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* name;
    int depth;
    int moves_searched;
    int mv;
    int alpha;
    bool searched;
    int new_depth;
  } cases[] = {
      // Depth 3: a success rate below 8192 is dropped once 4 moves were searched.
      {"history_drop", 3, 4, 8000, 0, false, 0},
      {"too_early_to_drop", 3, 3, 8000, 0, true, 1},  // searched, late-move reduced
      {"good_history", 3, 4, 16000, 0, true, 1},
      // The first move is never pruned.
      {"first_move", 3, 0, 0, 0, true, 2},
      // Alpha at a mate score: nothing is pruned, reductions still apply.
      {"mate_alpha", 3, 10, 0, MATE_THRESHOLD, true, 1},
      {"few_moves_no_reduction", 3, 2, 15000, 0, true, 2},
  };
  for (const auto& c : cases) {
    option_set("Futility Depth", "0");
    Position& pos = prepare(fen, 8);
    ASSERT_TRUE(search_params[0].tactical);
    ASSERT_LE(c.depth, search_params[0].tactical_depth);
    const Move m = move(pos, "f3g5");
    ScoutNode node = scout(c.depth, c.moves_searched, c.alpha);
    int new_depth = -99;
    bool reduced;
    EXPECT_EQ(scout_rule(node, pos, m, c.mv, 0, new_depth, reduced), c.searched) << c.name;
    if (c.searched) {
      EXPECT_EQ(new_depth, c.new_depth) << c.name;
    }
  }
}

TEST_F(SearchRulesTest, FutilityAgainstTheLazyEvaluation) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* futility_depth;
    int alpha;  // relative to the evaluation
    bool pruned;
  } cases[] = {
      {"5", 1000, true},   // far below alpha: pruned, best raised
      {"5", -1000, false}, // well above alpha
      {"0", 1000, false},  // futility switched off
  };
  for (const auto& c : cases) {
    option_set("Futility Depth", c.futility_depth);
    option_set("History Drop", "false");
    Position& pos = prepare(fen, 8);
    const int stat = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);
    const Move m = move(pos, "f3g5");
    ScoutNode node = scout(2, 1, stat + c.alpha);
    int new_depth;
    bool reduced;
    EXPECT_EQ(scout_rule(node, pos, m, 1000, 0, new_depth, reduced), !c.pruned) << c.futility_depth << " " << c.alpha;
    if (c.pruned) {
      EXPECT_TRUE(node.futility_known);
      EXPECT_EQ(node.best_value, node.futility_value);
      EXPECT_LE(node.futility_value, node.alpha);
    }
  }
}

// Late-move reduction of a quiet move after three moves at depth >= 3: a
// tactical thread reduces every one up to its tactical depth; above it, and
// at a positional thread always, only moves whose success rate is at most
// history_threshold - 64 x depth. The thresholds with the default options:
// tactical (80 x 16384 + 50) / 100 = 13107, positional 12288; with all 16
// pawns the tactical depth is 14 + (18 - 16) / 3 = 14.
TEST_F(SearchRulesTest, LateMoveReductionByStyleAndHistory) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* style;
    int depth;
    int moves_searched;
    int mv;
    bool reduced;
  } cases[] = {
      // Positional, depth 3: limit 12288 - 192 = 12096.
      {"Positional", 3, 3, 12096, true},
      {"Positional", 3, 3, 12097, false},
      // Depth 4: limit 12288 - 256 = 12032.
      {"Positional", 4, 5, 12032, true},
      {"Positional", 4, 5, 12033, false},
      // Fewer than three moves searched, or depth below 3: never.
      {"Positional", 3, 2, 8192, false},
      {"Positional", 2, 5, 12000, false},
      // Tactical at or below its tactical depth: every late quiet move.
      {"Tactical", 3, 3, 16000, true},
      {"Tactical", 14, 3, 16000, true},
      // Above it the history rule: depth 15, limit 13107 - 960 = 12147.
      {"Tactical", 15, 3, 12147, true},
      {"Tactical", 15, 3, 12148, false},
  };
  for (const auto& c : cases) {
    option_set("Playing Style", c.style);
    option_set("Futility Depth", "0");
    Position& pos = prepare(fen, 20);
    ASSERT_EQ(search_params[0].tactical_depth, 14);
    ASSERT_EQ(search_params[0].history_threshold, search_params[0].tactical ? 13107 : 12288);
    ScoutNode node = scout(c.depth, c.moves_searched);
    int new_depth = -99;
    bool reduced = false;
    ASSERT_TRUE(scout_rule(node, pos, move(pos, "f3g5"), c.mv, 0, new_depth, reduced))
        << c.style << " depth " << c.depth << " mv " << c.mv;
    EXPECT_EQ(reduced, c.reduced) << c.style << " depth " << c.depth << " mv " << c.mv;
    EXPECT_EQ(new_depth, c.reduced ? c.depth - 2 : c.depth - 1) << c.style << " depth " << c.depth << " mv " << c.mv;
  }
}

TEST_F(SearchRulesTest, SingleReplyAtScoutNodesKeepsTheDepth) {
  // Only Kxb2: the forced reply is searched at the node's own depth, at any
  // depth and however late, and never reduced.
  Position& pos = prepare("k7/8/8/8/8/8/1q6/K7 w - - 0 1", 8);
  const Move m = move(pos, "a1b2");
  for (int depth : {1, 3, 7}) {
    ScoutNode node{depth, 0, 1, true, true, 0, VALUE_NONE, false, 0};
    int new_depth = -99;
    bool reduced = true;
    EXPECT_TRUE(scout_rule(node, pos, m, MOVE_VALUE_GOOD, 0, new_depth, reduced));
    EXPECT_EQ(new_depth, depth);
    EXPECT_FALSE(reduced);
    // search_verify's loop follows the same rule.
    EXPECT_EQ(new_depth_verify(depth, 4, m, pos, NODE_SCOUT, true, MOVE_VALUE_GOOD, 0), depth);
  }
}

TEST_F(SearchRulesTest, HangingPieceRulesAtTacticalThreads) {
  // Bf1-a6 puts the bishop where b7xa6 wins it (exchange value -325), a quiet
  // move like any other by its history value.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* name;
    bool drop;  // "Drop Brix's Hangers" ("Reduce Brix's Hangers" stays on)
    int depth;
    int mv;
    bool searched;
    int new_depth;
    bool reduced;
  } cases[] = {
      // Reducing needs mv < 8192 - 64 x depth; with dropping off, depths 1
      // and 2 search the move unreduced.
      {"shallow_unreduced", false, 2, 5000, true, 1, false},
      {"depth_3_reduced", false, 3, 5000, true, 1, true},
      // At depth 3 the limit is 8000: a move at the limit is left alone.
      {"history_at_limit", false, 3, 8000, true, 2, false},
      // Dropping on, depth <= 6 and mv below the futility history limit
      // (13924 at depth 2): the hanging move is pruned.
      {"dropped", true, 2, 13000, false, 0, false},
      {"drop_history_too_good", true, 2, 13924, true, 1, false},
  };
  for (const auto& c : cases) {
    option_set("Futility Depth", "0");
    option_set("Drop Brix's Hangers", c.drop ? "true" : "false");
    Position& pos = prepare(fen, 8);
    ASSERT_TRUE(search_params[0].reduce_hangers);
    const Move m = move(pos, "f1a6");
    ASSERT_LE(see_move(m, pos), -100);
    // One move searched: too few for the history drop and the late-move
    // reduction, enough to pass the first-move rule.
    ScoutNode node = scout(c.depth, 1);
    int new_depth = -99;
    bool reduced = false;
    EXPECT_EQ(scout_rule(node, pos, m, c.mv, 0, new_depth, reduced), c.searched) << c.name;
    if (c.searched) {
      EXPECT_EQ(new_depth, c.new_depth) << c.name;
      EXPECT_EQ(reduced, c.reduced) << c.name;
    }
  }
}

TEST_F(SearchRulesTest, FutilityMarginOfTheNodesDepth) {
  // A rook ending: no lazy exit (fewer than four pieces a side), so the
  // evaluation is the same in every window, and no minor piece, so the
  // margins stay the option values 105, 215, 300. The futility value at depth
  // d is margin[d] + the evaluation; the move is pruned when that is <= alpha.
  const char* fen = "8/5pk1/6p1/8/3R4/6P1/r4P1K/8 w - - 0 1";
  const int margin[] = {0, 105, 215, 300};
  for (int depth = 1; depth <= 3; depth++) {
    for (int above : {0, -1}) {
      option_set("History Drop", "false");
      Position& pos = prepare(fen, 8);
      ASSERT_EQ(search_params[0].futility_margin[depth], margin[depth]);
      const int e = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);
      const int alpha = e + margin[depth] + above;
      ScoutNode node = scout(depth, 1, alpha);
      int new_depth;
      bool reduced;
      const bool pruned = !scout_rule(node, pos, move(pos, "d4d5"), 1000, 0, new_depth, reduced);
      EXPECT_EQ(pruned, above == 0) << "depth " << depth << " alpha " << alpha;
      EXPECT_EQ(node.futility_value, e + margin[depth]) << "depth " << depth;
    }
  }
}

// The PV reduction of a tactical thread: a quiet move after six moves, at
// depth 3 .. tactical depth, not extended, outside check, not a passed-pawn
// push, with a success rate of at most 13107 - 64 x depth (12915 at depth 3).
TEST_F(SearchRulesTest, PvReduction) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* name;
    const char* style;
    int depth;
    int moves_searched;
    int mv;
    bool in_check;
    bool extended;  // new_depth_pv gave the node's depth
    bool reduced;
  } cases[] = {
      {"reduced", "Tactical", 3, 6, 12915, false, false, true},
      {"five_moves", "Tactical", 3, 5, 12915, false, false, false},
      {"history_above_limit", "Tactical", 3, 6, 12916, false, false, false},
      {"depth_2", "Tactical", 2, 6, 0, false, false, false},
      {"above_tactical_depth", "Tactical", 15, 6, 0, false, false, false},
      {"in_check", "Tactical", 3, 6, 0, true, false, false},
      {"extended", "Tactical", 3, 6, 0, false, true, false},
      {"positional", "Positional", 3, 9, 0, false, false, false},
  };
  for (const auto& c : cases) {
    option_set("Playing Style", c.style);
    Position& pos = prepare(fen, 20);
    ASSERT_EQ(search_params[0].tactical_depth, 14);
    int new_depth = c.extended ? c.depth : c.depth - 1;
    const bool reduced = pv_reduce(c.depth, c.moves_searched, c.in_check, pos, move(pos, "f3g5"), c.mv, 0, new_depth);
    EXPECT_EQ(reduced, c.reduced) << c.name;
    EXPECT_EQ(new_depth, (c.extended ? c.depth : c.depth - 1) - (c.reduced ? 1 : 0)) << c.name;
  }
  // A pawn push that makes a passed pawn is never reduced.
  Position& pawn = prepare("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 20);
  int new_depth = 2;
  EXPECT_FALSE(pv_reduce(3, 9, false, pawn, move(pawn, "e2e3"), 0, 0, new_depth));
}

TEST_F(SearchRulesTest, EnPassantExtensionAtPvNodes) {
  // exd6 e.p. takes a pawn from an empty square; the c7 pawn keeps the new
  // d6 pawn from being passed, so only the en-passant rule can extend it:
  // like a capture, once in two plies.
  Position& pos = prepare("4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", 8);
  const Move ep = move(pos, "e5d6");
  ASSERT_EQ(move_kind(ep), MOVE_EN_PASSANT);
  ASSERT_FALSE(passed_pawn_move(pos, ep));
  PlyRecord& ply = ply_records[0];
  bool gives_check;
  ply.capture_extended[5] = false;
  EXPECT_EQ(new_depth_pv(4, 5, ep, pos, false, 0, gives_check), 4);
  EXPECT_TRUE(ply.capture_extended[6]);
  ply.capture_extended[5] = true;
  EXPECT_EQ(new_depth_pv(4, 5, ep, pos, false, 0, gives_check), 3);
  EXPECT_FALSE(ply.capture_extended[6]);
}

TEST_F(SearchRulesTest, DepthInSearchVerify) {
  // Rxe7+ is a check that loses the rook: below the tactical depth a
  // tactical thread does not extend it at a scout node, a positional thread
  // extends every check; at a PV node every check is extended.
  const char* fen = "4k3/4n3/8/8/8/8/8/4RK2 w - - 0 1";
  struct Case {
    const char* style;
    const char* move;
    int node_type;
    int expected;  // at depth 4
  } cases[] = {
      {"Tactical", "e1e7", NODE_SCOUT, 3},      {"Tactical", "e1e7", NODE_AFTER_NULL, 3},
      {"Positional", "e1e7", NODE_SCOUT, 4},    {"Positional", "e1e7", NODE_AFTER_NULL, 4},
      {"Tactical", "e1e7", NODE_PV, 4},         {"Positional", "f1g2", NODE_SCOUT, 3},
      {"Positional", "f1g2", NODE_PV, 3},
  };
  for (const auto& c : cases) {
    option_set("Playing Style", c.style);
    Position& pos = prepare(fen, 8);
    ply_records[0].capture_extended[2] = true;  // the capture rule does not apply
    const Move m = move(pos, c.move);
    EXPECT_EQ(new_depth_verify(4, 2, m, pos, c.node_type, false, MOVE_VALUE_BAD_CAPTURE, 0), c.expected)
        << c.style << " " << c.move << " node " << c.node_type;
  }
}

TEST_F(SearchRulesTest, CaptureExtensionAtPvNodes) {
  // Nxe5 captures a pawn; two captures in a row get one extension.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  Position& pos = prepare(fen, 8);
  const Move capture = move(pos, "f3e5");
  const Move quiet = move(pos, "a2a3");
  PlyRecord& ply = ply_records[0];
  bool gives_check;

  ply.capture_extended[5] = false;
  EXPECT_EQ(new_depth_pv(4, 5, capture, pos, false, 0, gives_check), 4);
  EXPECT_TRUE(ply.capture_extended[6]);

  ply.capture_extended[5] = true;  // the move before was an extended capture
  EXPECT_EQ(new_depth_pv(4, 5, capture, pos, false, 0, gives_check), 3);
  EXPECT_FALSE(ply.capture_extended[6]);

  EXPECT_EQ(new_depth_pv(4, 5, quiet, pos, false, 0, gives_check), 3);
  EXPECT_FALSE(gives_check);
  // A single reply is searched at full depth.
  EXPECT_EQ(new_depth_pv(4, 5, quiet, pos, true, 0, gives_check), 4);

  // Captures of a piece that leave few pieces extend even after a capture:
  // three pieces in all before the move (kings included), or three against
  // two.
  struct Case {
    const char* fen;
    const char* move;
    int expected;
  } cases[] = {
      {"4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", 4},
      {"4k3/8/8/3n4/8/8/8/3RKB2 w - - 0 1", "d1d5", 4},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 3},  // two against two
  };
  for (const auto& c : cases) {
    Position& end = prepare(c.fen, 8);
    ply.capture_extended[5] = true;
    ply.capture_extended[6] = true;
    EXPECT_EQ(new_depth_pv(4, 5, move(end, c.move), end, false, 0, gives_check), c.expected) << c.fen;
    // Only the three-against-two capture marks its child as extended, so
    // that a capture right after it is not extended again.
    EXPECT_EQ(ply.capture_extended[6], std::string(c.fen) == "4k3/8/8/3n4/8/8/8/3RKB2 w - - 0 1") << c.fen;
  }
  // A passed-pawn push extends.
  Position& pawn = prepare("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 8);
  EXPECT_EQ(new_depth_pv(4, 5, move(pawn, "e2e4"), pawn, false, 0, gives_check), 4);
}

}  // namespace

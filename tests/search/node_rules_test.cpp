// The rules of a full-width node that are a function of a few numbers, each
// checked against a table worked out from the rule: when a null move is
// tried and what its fail-high returns, when a table entry ends the search,
// the bound bits stored, the WSD fail-high rule, the history weights after a
// cut-off, and internal deepening's second window. Where the rule acts
// inside the search, a crafted position shows its effect.
#include "search/rules.h"
#include "search_fixture.h"

namespace {

class NodeRulesTest : public SearchFixture {};

TEST_F(NodeRulesTest, NullMoveAdmission) {
  struct Case {
    const char* name;
    bool in_check;
    int node_type;
    int depth;
    int pieces;  // piece_count of the side to move, its king included
    int beta;
    bool allowed;
  } cases[] = {
      {"scout", false, NODE_SCOUT, 2, 2, 0, true},
      {"after_null", false, NODE_AFTER_NULL, 6, 5, 100, true},
      {"in_check", true, NODE_SCOUT, 6, 5, 0, false},
      {"pv_node", false, NODE_PV, 6, 5, 0, false},
      {"depth_1", false, NODE_SCOUT, 1, 5, 0, false},
      {"king_and_pawns", false, NODE_SCOUT, 6, 1, 0, false},
      // beta a mate score, of either side: a pass proves no mate.
      {"beta_at_threshold", false, NODE_SCOUT, 6, 5, MATE_THRESHOLD, true},
      {"beta_mate", false, NODE_SCOUT, 6, 5, MATE_THRESHOLD + 1, false},
      {"beta_at_minus_threshold", false, NODE_SCOUT, 6, 5, -MATE_THRESHOLD, true},
      {"beta_mated", false, NODE_SCOUT, 6, 5, -MATE_THRESHOLD - 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(null_move_allowed(c.in_check, c.node_type, c.depth, c.pieces, c.beta), c.allowed) << c.name;
}

TEST_F(NodeRulesTest, NullMoveFailHighIsCappedBelowTheMateScores) {
  struct Case {
    int v;
    int expected;
  } cases[] = {
      {150, 150}, {NULL_VALUE_CAP - 1, NULL_VALUE_CAP - 1}, {NULL_VALUE_CAP, NULL_VALUE_CAP},
      {VALUE_MATE - 5, NULL_VALUE_CAP}, {VALUE_MATE, NULL_VALUE_CAP},
  };
  for (const auto& c : cases) EXPECT_EQ(null_move_value(c.v), c.expected) << c.v;
}

TEST_F(NodeRulesTest, TableCutOff) {
  // stored is the entry's value relative to the node, value the same value
  // relative to the root (they differ only for mate scores). The node: depth
  // 5, window (100, 101).
  const int M = VALUE_MATE - 10;  // a mate score beyond the threshold
  struct Case {
    const char* name;
    int entry_depth;
    int bounds;
    int stored;
    bool strictly_deeper;
    bool cut;
  } cases[] = {
      {"exact_deep_enough", 5, BOUND_EXACT, 50, false, true},
      {"exact_too_shallow", 4, BOUND_EXACT, 50, false, false},
      {"lower_bound_at_beta", 5, BOUND_LOWER, 101, false, true},
      {"lower_bound_below_beta", 5, BOUND_LOWER, 100, false, false},
      {"upper_bound_at_alpha", 5, BOUND_UPPER, 100, false, true},
      {"upper_bound_above_alpha", 5, BOUND_UPPER, 101, false, false},
      // A positional thread of a mixed search needs a deeper entry.
      {"mixed_same_depth", 5, BOUND_EXACT, 50, true, false},
      {"mixed_deeper", 6, BOUND_EXACT, 50, true, true},
      // Mate bounds hold at any depth: a shallow "mated" upper bound ...
      {"mated_upper_shallow", 1, BOUND_UPPER, -M, false, true},
      {"mated_exact_shallow", 1, BOUND_EXACT, -M, false, true},
      // ... and a shallow "mates" lower bound, even for a mixed positional
      // thread (the depth is raised to the node's, the strict test then
      // fails: equal is not deeper).
      {"mates_lower_shallow", 1, BOUND_LOWER, M, false, true},
      {"mates_lower_shallow_mixed", 1, BOUND_LOWER, M, true, false},
      // The wrong bound of a mate score, or a score short of the threshold,
      // keeps its depth.
      {"mated_lower_shallow", 1, BOUND_LOWER, -M, false, false},
      {"mates_upper_shallow", 1, BOUND_UPPER, M, false, false},
      {"threshold_is_no_mate", 1, BOUND_LOWER, MATE_THRESHOLD, false, false},
  };
  for (const auto& c : cases) {
    // A value relative to the root, for a node at height 3.
    const int value = c.stored > MATE_THRESHOLD ? c.stored - 3 : (c.stored < -MATE_THRESHOLD ? c.stored + 3 : c.stored);
    EXPECT_EQ(trans_cutoff(c.entry_depth, c.bounds, c.stored, value, 5, 100, 101, c.strictly_deeper), c.cut) << c.name;
  }
}

TEST_F(NodeRulesTest, MixedPositionalThreadIgnoresAnEntryOfItsOwnDepth) {
  // An exact entry of depth 3 for the position, then a scout search at depth
  // 3: a tactical thread takes the entry (one node, the entry's value), a
  // positional thread of a mixed search searches the position itself.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    bool positional;
    int entry_depth;
    bool taken;
  } cases[] = {{false, 3, true}, {true, 3, false}, {true, 4, true}};
  for (const auto& c : cases) {
    trans_clear();
    Position& pos = prepare(fen, 6);
    search_params[0].mixed_multi = true;
    search_params[0].tactical = !c.positional;
    trans_store(pos.key, MOVE_NONE, c.entry_depth, BOUND_EXACT, value_to_trans(777, 0));
    const uint64_t before = thread_states[0].nodes.load();
    Move pv[PV_MAX];
    const int v = full_search(pos, 10, 11, 3, 0, NODE_SCOUT, pv, 0);
    const uint64_t nodes = thread_states[0].nodes.load() - before;
    if (c.taken) {
      EXPECT_EQ(v, 777) << c.positional << " " << c.entry_depth;
      EXPECT_EQ(nodes, 1u);
    } else {
      EXPECT_NE(v, 777);
      EXPECT_GT(nodes, 1u);
    }
  }
}

TEST_F(NodeRulesTest, BoundBitsOfTheStoredResult) {
  // The node was entered with (alpha_entry, beta) = (100, 200).
  struct Case {
    int best;
    int bounds;
  } cases[] = {
      {150, BOUND_EXACT},  {101, BOUND_EXACT}, {199, BOUND_EXACT},
      {100, BOUND_UPPER},  {40, BOUND_UPPER},   // failed low: at most alpha
      {200, BOUND_LOWER},  {350, BOUND_LOWER},  // failed high: at least beta
  };
  for (const auto& c : cases) EXPECT_EQ(search_bound_bits(c.best, 100, 200), c.bounds) << c.best;
  // A null window: every result is a bound.
  EXPECT_EQ(search_bound_bits(10, 10, 11), BOUND_UPPER);
  EXPECT_EQ(search_bound_bits(11, 10, 11), BOUND_LOWER);
}

TEST_F(NodeRulesTest, WsdRuleBoundaries) {
  // A fail-high below 175 is doubted; the node goes on with alpha = beta - 2
  // and gives up at a move scoring 175 or more below beta.
  struct Case {
    int v;
    bool doubted;
  } doubts[] = {{-500, true}, {0, true}, {174, true}, {175, false}, {900, false}};
  for (const auto& c : doubts) EXPECT_EQ(wsd_doubts_fail_high(c.v), c.doubted) << c.v;
  for (int beta : {-40, 0, 120}) {
    EXPECT_EQ(wsd_alpha(beta), beta - 2);
    EXPECT_TRUE(wsd_gives_up(beta - 175, beta));
    EXPECT_TRUE(wsd_gives_up(beta - 600, beta));
    EXPECT_FALSE(wsd_gives_up(beta - 174, beta));
    EXPECT_FALSE(wsd_gives_up(beta, beta));
  }
}

// White: Kc6, Qb1, Pg6; Black: Ka8, Bh8 (shut in by its g7 pawn), Pg7.
// Qb6 stalemates (exactly 0); Qb8+ Kxb8 loses the queen and leaves Black a
// bishop up; almost any other move keeps a queen-up win (Qb7 even mates).
const char* const WSD_FEN = "k6b/6p1/2K3P1/8/8/8/8/1Q6 w - - 0 1";

class WsdSearchTest : public SearchFixture {
 protected:
  // A PV search of WSD_FEN at depth 2 with window (-10, 0) that tries the
  // stalemate first (as the hash move) and, when given, a killer second.
  int search_wsd(bool wsd, const char* killer) {
    trans_clear();
    Position& pos = prepare(WSD_FEN, 2);
    search_params[0].wsd = wsd;
    trans_store(pos.key, move_from_text(pos, "b1b6"), 0, BOUND_UPPER, 0);
    if (killer) sort_tables[0].killers[0][0] = move_from_text(pos, killer);
    Move pv[PV_MAX];
    return full_search(pos, -10, 0, 2, 0, NODE_PV, pv, 0);
  }
  int32_t hits(const char* move) {
    const Position& pos = thread_states[0].position;
    return sort_tables[0].history_hit[history_index(move_from_text(pos, move), pos)];
  }
  int32_t tries(const char* move) {
    const Position& pos = thread_states[0].position;
    return sort_tables[0].history_total[history_index(move_from_text(pos, move), pos)];
  }
};

TEST_F(WsdSearchTest, DoubtedFailHighSearchesOn) {
  // The stalemate reaches beta 0, by less than 175: without WSD it cuts off
  // with 0; with WSD the node goes on and finds the winning moves.
  EXPECT_EQ(search_wsd(false, nullptr), 0);
  const int v = search_wsd(true, nullptr);
  EXPECT_GE(v, 175);
  // The stalemate failed high too: after the cut-off it counts as a success
  // (hits and tries + 1 from the start values 3 and 3), not as a failure.
  EXPECT_EQ(hits("b1b6"), 4);
  EXPECT_EQ(tries("b1b6"), 4);
}

TEST_F(WsdSearchTest, GivesUpAfterAMoveFarBelowBeta) {
  // After the doubted stalemate the killer Qb8+ scores far below beta - 175:
  // the node stops there, and the winning moves are never searched.
  EXPECT_EQ(search_wsd(true, "b1b8"), 0);
}

TEST_F(NodeRulesTest, HistoryWeightsAfterACutOff) {
  // Searched before the quiet best move Ng5: a3 (failed), b3 (also reached
  // beta), Nxe5 (a capture, no history). From the start values 3 / 3.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 4 4";
  struct Case {
    const char* name;
    int node_type;
    bool root_full_window;
    int failure_tries;  // tries of a3 afterwards
    int best_gain;      // hits and tries added to Ng5
  } cases[] = {
      // In a full-window root search the weights are the node types.
      {"pv_full_window", NODE_PV, true, 3 + 4, 3 * 5},
      {"scout_full_window", NODE_SCOUT, true, 3 + 3, 3},
      {"after_null_full_window", NODE_AFTER_NULL, true, 3 + 1, 1},
      // Otherwise 1, and 3 x depth for the best move of a PV node.
      {"pv", NODE_PV, false, 3 + 1, 3 * 5},
      {"scout", NODE_SCOUT, false, 3 + 1, 1},
  };
  for (const auto& c : cases) {
    Position& pos = prepare(fen, 8);
    root_full_window[0] = c.root_full_window;
    const Move searched[] = {move_from_text(pos, "a2a3"), move_from_text(pos, "b2b3"), move_from_text(pos, "f3e5")};
    const bool fail_high[] = {false, true, false};
    const Move best = move_from_text(pos, "f3g5");
    history_after_cutoff(pos, searched, fail_high, 3, best, 5, c.node_type, 0);
    const SortTables& t = sort_tables[0];
    auto at = [&](Move m) { return history_index(m, pos); };
    EXPECT_EQ(t.history_hit[at(searched[0])], 3) << c.name;
    EXPECT_EQ(t.history_total[at(searched[0])], c.failure_tries) << c.name;
    EXPECT_EQ(t.history_hit[at(searched[1])], 4) << c.name;
    EXPECT_EQ(t.history_total[at(searched[1])], 4) << c.name;
    EXPECT_EQ(t.history_hit[at(searched[2])], 3) << c.name;
    EXPECT_EQ(t.history_total[at(searched[2])], 3) << c.name;
    EXPECT_EQ(t.history_hit[at(best)], 3 + c.best_gain) << c.name;
    EXPECT_EQ(t.history_total[at(best)], 3 + c.best_gain) << c.name;
  }
}

TEST_F(NodeRulesTest, InternalDeepeningFindsTheBestMoveBelowAlpha) {
  // Rxd5 wins the queen. With alpha above anything White can reach no move
  // raises alpha in the first search; the second one, opened down to
  // -VALUE_MATE, still names Rxd5.
  const char* fen = "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
  for (int alpha : {-VALUE_MATE, 5000}) {
    Position& pos = prepare(fen, 8);
    Move m = MOVE_NONE;
    search_iid(pos, alpha, alpha + 1000, 4, 2, attack_checkers(pos), m, 0);
    EXPECT_EQ(move_text(m), "d2d5") << alpha;
  }
}

}  // namespace

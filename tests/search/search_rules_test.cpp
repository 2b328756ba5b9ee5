// The per-move rules: passed-pawn moves, check extensions, history drop,
// futility and late-move reductions at scout nodes, and the capture
// extension at PV nodes.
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
    EXPECT_EQ(new_depth_pv(4, 5, move(end, c.move), end, false, 0, gives_check), c.expected) << c.fen;
  }
  // A passed-pawn push extends.
  Position& pawn = prepare("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 8);
  EXPECT_EQ(new_depth_pv(4, 5, move(pawn, "e2e4"), pawn, false, 0, gives_check), 4);
}

}  // namespace

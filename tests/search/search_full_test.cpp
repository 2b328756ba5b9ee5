// The full-width search from a root position: forced mates, draws by rule,
// the null-move verification in zugzwang, mate scores in the table, the
// perpetual-check rule and the height bound.
#include <algorithm>

#include "board/attack.h"
#include "eval/eval.h"
#include "search/rules.h"
#include "search_fixture.h"

namespace {

struct MateCase {
  const char* name;
  const char* fen;
  int moves;  // shortest forced mate, in moves of the side to move
  int depth;  // iteration depth the search is given
};

// Mates constructed for these tests; each is checked against the exhaustive
// mate finder before the search is asked, so the table cannot hold a wrong
// answer.
const MateCase MATE_CASES[] = {
    {"back_rank", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, 3},
    {"back_rank_black", "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1, 3},
    {"scholar", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, 3},
    {"knight_sacrifice", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2, 5},
    {"rook_king_quiet_key", "k7/8/8/2K5/8/8/8/6R1 w - - 0 1", 2, 5},
    {"rook_king_three", "1k6/8/8/1K6/8/8/8/7R w - - 0 1", 3, 7},
    {"zugzwang_against_bishop", "7k/8/7b/5K2/2N5/7R/8/8 w - - 0 1", 3, 10},
    {"rook_tempo_move", "8/7k/8/7K/8/8/7R/8 w - - 0 1", 4, 9},
    {"rook_king_four", "2k5/4R3/8/4K3/8/8/8/8 w - - 0 1", 4, 9},
};

class MateTest : public SearchFixture, public ::testing::WithParamInterface<MateCase> {};

TEST_P(MateTest, FindsShortestMateAndAMatingFirstMove) {
  const MateCase& c = GetParam();
  Position check;
  board_from_fen(check, c.fen);
  ASSERT_TRUE(brute_force_mate_in(check, c.moves));
  ASSERT_FALSE(brute_force_mate_in(check, c.moves - 1));
  const std::vector<std::string> keys = brute_force_mating_moves(check, c.moves);

  RootResult r = search_to(c.fen, c.depth);
  EXPECT_EQ(r.value, VALUE_MATE - (2 * c.moves - 1));
  ASSERT_FALSE(r.pv.empty());
  EXPECT_NE(std::find(keys.begin(), keys.end(), r.pv[0]), keys.end()) << "first move " << r.pv[0];
  // The line is the whole mate: the winner's moves and the forced replies.
  EXPECT_EQ(static_cast<int>(r.pv.size()), 2 * c.moves - 1);
}

INSTANTIATE_TEST_SUITE_P(Mates, MateTest, ::testing::ValuesIn(MATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

class FullSearchTest : public SearchFixture {};

TEST_F(FullSearchTest, BeingMatedIsScoredByHeight) {
  // White to move is mated: at the root (height 0) that is -30000.
  RootResult r = search_once("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 3);
  EXPECT_EQ(r.value, -VALUE_MATE);
  EXPECT_TRUE(r.pv.empty());
}

struct DrawCase {
  const char* name;
  const char* fen;
  int depth;
  int expected;
};

const DrawCase RULE_CASES[] = {
    // Black king in the corner, no move and not in check.
    {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4, 0},
    // Every queen or king move reaches the hundredth half-move: a draw.
    {"fifty_moves_reached", "8/8/8/4k3/8/8/8/4K2Q w - - 99 100", 4, 0},
    {"fifty_moves_passed", "8/8/8/4k3/8/8/8/4K2Q w - - 101 100", 4, 0},
    // ... unless the hundredth half-move mates.
    {"fifty_moves_with_mate", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80", 3, VALUE_MATE - 1},
};

class RuleTest : public SearchFixture, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RuleTest, ScoresTheRule) {
  const DrawCase& c = GetParam();
  EXPECT_EQ(search_to(c.fen, c.depth).value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleTest, ::testing::ValuesIn(RULE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays the moves on thread 0's position and searches it from there.
int search_after_moves(SearchFixture& f, const char* fen, std::initializer_list<const char*> moves, int depth,
                       Position*& out) {
  Position& pos = thread_states[0].position;
  board_from_fen(pos, fen);
  for (const char* text : moves) {
    Move m = move_from_text(pos, text);
    EXPECT_TRUE(move_is_legal(m, pos)) << text;
    UndoRecord undo;
    board_make_move(pos, m, undo);
  }
  (void)f;
  sort_reset_thread(0);
  search_params_load(pos, 0);
  thread_states[0].depth = depth;
  out = &pos;
  Move pv[PV_MAX];
  return full_search(pos, -VALUE_MATE, VALUE_MATE, depth, 0, NODE_PV, pv, 0);
}

TEST_F(FullSearchTest, OneRepetitionIsADraw) {
  const char* fen = "8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1";
  Position* pos = nullptr;
  // Queen and king go out and back: the position after four plies is the
  // start position again.
  EXPECT_EQ(search_after_moves(*this, fen, {"b1c1", "e5e6", "c1b1", "e6e5"}, 4, pos), 0);
  // The same number of plies without a repetition: the queen side wins.
  trans_clear();
  EXPECT_GT(search_after_moves(*this, fen, {"b1c1", "e5e6", "c1b1", "e6d6"}, 4, pos), 0);
}

TEST_F(FullSearchTest, RepetitionLookBackStopsAtTheKeysKept) {
  // A long game whose key stack was cut short: the half-move clock says 40
  // but no earlier key is kept. Nothing before the stack may be read as a
  // repetition (just before it lies the position's own key).
  Position& pos = prepare("8/8/8/4k3/8/8/8/1Q2K3 w - - 40 100", 4);
  pos.key_count = 0;
  Move pv[PV_MAX];
  EXPECT_GT(full_search(pos, -VALUE_MATE, VALUE_MATE, 4, 0, NODE_PV, pv, 0), 0);
}

// Black to move after White's quiet 1.Kf7 is in zugzwang: every move allows
// 2.Rxh6 or a knight mate, and no move is a pass.
const char* const ZUGZWANG_FEN = "8/5K1k/7b/7R/8/6N1/8/8 b - - 1 1";

TEST_F(FullSearchTest, NullMoveFailHighIsTrustedAtShallowDepth) {
  // A null-window node far below the true (mated) value: up to depth 5 the
  // null move's fail-high is taken as it is, and the node reports Black safe.
  RootResult shallow = search_once(ZUGZWANG_FEN, 5, -20001, -20000, NODE_SCOUT);
  EXPECT_GE(shallow.value, -20000);
}

TEST_F(FullSearchTest, ZugzwangIsSolvedAtGreaterDepth) {
  // From depth 6 the same node is searched through to the mate of every
  // Black move.
  for (int depth : {6, 7, 8}) {
    trans_clear();
    RootResult deep = search_once(ZUGZWANG_FEN, depth, -20001, -20000, NODE_SCOUT);
    EXPECT_LE(deep.value, -MATE_THRESHOLD) << "depth " << depth;
  }
  // And the full position is solved from the root.
  trans_clear();
  RootResult root = search_to("8/7k/5K1b/7R/8/6N1/8/8 w - - 0 1", 8);
  EXPECT_EQ(root.value, VALUE_MATE - 3);
  ASSERT_FALSE(root.pv.empty());
  EXPECT_EQ(root.pv[0], "f6f7");

  // A tempo fight where the null move's own search cannot see the threat.
  // White's king on f6 and pawn on g7 box Black's king in: with Black to
  // move and no pawn move left, ...Kh7 is forced, Kf7 follows and the pawn
  // queens. Black's bishop on a8 is shut in by b7/b6 and never moves; it only
  // makes Black a side with a piece, so the null move is tried for Black.
  // The spare pawn moves on the a- and d-files decide who runs out first:
  // 1.d4 (or 1.a4) wins the count, e.g. 1.d4 d6 2.a3, and whichever of
  // ...a4 and ...d5 Black plays, White answers with the other pawn's step
  // and Black is out of pawn moves. But a pass is exactly the move Black
  // does not have: after it White is the one without a pawn move, and Kg6
  // only stalemates. So the null move's reply search finds nothing for
  // White and its fail-high says Black holds; trusted without verification
  // it makes every winning line look like the stalemate draw (0 at depths
  // 10 to 15). Re-searching Black's real moves finds the queen.
  trans_clear();
  RootResult tempo = search_to("b5k1/1p1p2P1/1P3K2/p7/8/8/P2P4/8 w - - 0 1", 12);
  EXPECT_GT(tempo.value, 1000);
  ASSERT_FALSE(tempo.pv.empty());
  EXPECT_TRUE(tempo.pv[0] == "d2d4" || tempo.pv[0] == "a2a4") << tempo.pv[0];
}

TEST_F(FullSearchTest, ReducedMoveThatFailsHighIsSearchedAgainAtFullDepth) {
  // A scout node at depth 3 of the start position with beta = 300, which no
  // move reaches. The sixth move handed out is given a success rate below
  // 16384, so as a late quiet move it is reduced: searched at depth 1
  // instead of 2. A table entry planted for the position after it claims,
  // at depth 1 only, that White wins 800 there. The reduced search believes
  // it and fails high; the rule sends the move back to depth 2, where the
  // entry is too shallow, the real search finds nothing, and the node fails
  // low. An entry deep enough for depth 2 is believed both times.
  const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  for (int entry_depth : {1, 2}) {
    option_set("Futility Depth", "0");
    trans_clear();
    Position& pos = prepare(fen, 3);
    Checkers checkers = attack_checkers(pos);
    SortState picker;
    sort_init(picker, pos, checkers, 0, MOVE_NONE, false, 0);
    Move m = MOVE_NONE;
    for (int i = 0; i < 6; i++) m = sort_next(picker, 0);
    ASSERT_NE(m, MOVE_NONE);
    history_failure(m, pos, 1, 0);  // 3 successes in 4 tries: success rate 12288
    ScoutNode node{3, 299, 300, false, false, 5, -50, false, 0};
    int new_depth;
    bool reduced;
    ASSERT_TRUE(scout_rule(node, pos, m, history_success_value(m, pos, 0), 0, new_depth, reduced));
    ASSERT_TRUE(reduced);
    ASSERT_EQ(new_depth, 1);

    UndoRecord undo;
    board_make_move(pos, m, undo);
    trans_store(pos.key, MOVE_NONE, entry_depth, BOUND_EXACT, value_to_trans(-800, 1));
    board_unmake_move(pos, m, undo);
    Move pv[PV_MAX];
    const int v = full_search(pos, 299, 300, 3, 0, NODE_SCOUT, pv, 0);
    if (entry_depth == 1)
      EXPECT_LT(v, 300) << move_text(m);
    else
      EXPECT_EQ(v, 800) << move_text(m);
  }
}

TEST_F(FullSearchTest, MateScoreIsStoredRelativeToTheNode) {
  // White mates in one from a node at height 2: the mated side sits at
  // height 3, so the node's value is 30000 - 3. The table keeps it as a
  // distance from the node (30000 - 1), and a probe from height 6 reads
  // 30000 - 7.
  Position& pos = prepare("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 2);
  Move pv[PV_MAX];
  EXPECT_EQ(full_search(pos, -VALUE_MATE, VALUE_MATE, 2, 2, NODE_PV, pv, 0), VALUE_MATE - 3);
  TransHit hit;
  ASSERT_TRUE(trans_probe(pos.key, 6, hit));
  EXPECT_EQ(hit.value, VALUE_MATE - 7);
  // The mate-distance bound made beta 30000 - 3 at this node, so the mate
  // found there is stored as a lower bound.
  EXPECT_TRUE(hit.bounds & BOUND_LOWER);
  EXPECT_EQ(move_text(hit.move), "d1d8");
}

TEST_F(FullSearchTest, NodeWithoutLegalMoveStoresNothing) {
  Position& pos = prepare("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 3);
  Move pv[PV_MAX];
  EXPECT_EQ(full_search(pos, -VALUE_MATE, VALUE_MATE, 3, 3, NODE_SCOUT, pv, 0), 3 - VALUE_MATE);
  TransHit hit;
  EXPECT_FALSE(trans_probe(pos.key, 3, hit));
}

TEST_F(FullSearchTest, PvNodeWritesItsLineOtherNodesOnlyTheEnd) {
  Move pv[PV_MAX];
  Position& pos = prepare("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3);
  pv[0] = 1234;
  full_search(pos, 100, 101, 3, 0, NODE_SCOUT, pv, 0);
  EXPECT_EQ(pv[0], MOVE_NONE);
}

// White to move is in check from a queen that nothing can take, and is a
// rook up: its score is positive.
const char* const SAFE_CHECK_FEN = "8/8/6k1/8/1q6/8/8/Q3K2R w - - 0 1";

// Marks the own turns at height - 2, - 4, ... as safe queen checks.
void mark_safe_checks(int height, int turns) {
  PlyRecord& ply = ply_records[0];
  for (int h = 0; h < MAX_HEIGHT; h++) ply.in_check[h] = ply.safe_check[h] = false;
  for (int k = 1; k <= turns; k++) ply.in_check[height - 2 * k] = ply.safe_check[height - 2 * k] = true;
}

TEST_F(FullSearchTest, SafeQueenCheckRecognised) {
  struct Case {
    const char* fen;
    bool safe;
  } cases[] = {
      {SAFE_CHECK_FEN, true},
      // The queen can be taken by the rook on b1.
      {"8/8/6k1/8/1q6/8/8/1R2K3 w - - 0 1", false},
      // Next to the king and undefended: the king takes it.
      {"8/8/6k1/8/8/8/3q4/4K3 w - - 0 1", false},
      // Next to the king but defended: by its king, a pawn, a rook.
      {"8/8/8/8/8/2k5/3q4/4K3 w - - 0 1", true},
      {"8/8/6k1/8/8/4p3/3q4/4K3 w - - 0 1", true},
      {"3r2k1/8/8/8/8/8/3q4/4K3 w - - 0 1", true},
      // Checked by a rook, not a queen.
      {"8/8/6k1/8/8/8/8/r3K3 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    Position pos;
    board_from_fen(pos, c.fen);
    ASSERT_TRUE(attack_in_check(pos)) << c.fen;
    EXPECT_EQ(safe_queen_check(pos), c.safe) << c.fen;
  }
}

TEST_F(FullSearchTest, PerpetualSafeChecksTurnAWinIntoADraw) {
  const int height = 24;
  struct Case {
    int own_turns_checked;  // earlier own turns under safe queen check
    int iteration_depth;
    bool drawn;
  } cases[] = {
      // Five earlier turns make a count of 6: below every threshold (and the
      // few checks the subtree itself adds cannot reach it either).
      {5, 9, false},
      {6, 13, false},
      // Ten checked turns in a row reach the threshold 10 of depth 9.
      {9, 9, true},
      // A count of 13 reaches the threshold 12 of depth 13.
      {12, 13, true},
  };
  for (const auto& c : cases) {
    trans_clear();
    Position& pos = prepare(SAFE_CHECK_FEN, c.iteration_depth);
    mark_safe_checks(height, c.own_turns_checked);
    Move pv[PV_MAX];
    const int v = full_search(pos, -VALUE_MATE, VALUE_MATE, 3, height, NODE_PV, pv, 0);
    if (c.drawn)
      EXPECT_EQ(v, 0) << c.own_turns_checked << " at depth " << c.iteration_depth;
    else
      EXPECT_GT(v, 0) << c.own_turns_checked << " at depth " << c.iteration_depth;
  }
}

TEST_F(FullSearchTest, DeepestHeightOnlyEvaluates) {
  // Captures and checks are available; at the last height none is searched.
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
  Position& pos = prepare(fen, 6);
  Move pv[PV_MAX];
  const int static_value = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);
  const uint64_t before = thread_states[0].nodes.load();
  EXPECT_EQ(full_search(pos, -VALUE_MATE, VALUE_MATE, 6, SEARCH_HEIGHT_LIMIT, NODE_PV, pv, 0), static_value);
  EXPECT_EQ(thread_states[0].nodes.load() - before, 1u);
  EXPECT_EQ(qsearch(pos, -VALUE_MATE, VALUE_MATE, 0, SEARCH_HEIGHT_LIMIT, 0), static_value);
}

TEST_F(FullSearchTest, LinesNearTheHeightLimitStayInsideTheRecords) {
  // Deep searches started just below the limit, in positions full of checks
  // and captures, must stop at the last height and return normally.
  const char* fens[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
      SAFE_CHECK_FEN,
      "8/8/8/8/8/3k4/3q4/4K3 w - - 0 1",
  };
  for (const char* fen : fens) {
    for (int height : {SEARCH_HEIGHT_LIMIT - 6, SEARCH_HEIGHT_LIMIT - 1}) {
      Position& pos = prepare(fen, 8);
      const HashKey key = pos.key;
      Move pv[PV_MAX];
      const int v = full_search(pos, -VALUE_MATE, VALUE_MATE, 8, height, NODE_PV, pv, 0);
      EXPECT_GT(v, -VALUE_MATE);
      EXPECT_LT(v, VALUE_MATE);
      EXPECT_EQ(pos.key, key);
      EXPECT_LE(thread_states[0].seldepth.load(), SEARCH_HEIGHT_LIMIT);
    }
  }
}

TEST_F(FullSearchTest, StopFlagUnwindsWithoutStoring) {
  Position& pos = prepare("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 5);
  search_info[0].stop.store(true);
  Move pv[PV_MAX];
  const HashKey key = pos.key;
  full_search(pos, -VALUE_MATE, VALUE_MATE, 5, 0, NODE_PV, pv, 0);
  search_info[0].stop.store(false);
  EXPECT_EQ(pos.key, key);
  TransHit hit;
  EXPECT_FALSE(trans_probe(pos.key, 0, hit));
}

}  // namespace

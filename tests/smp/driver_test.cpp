// The search driver run in-process: what one search leaves in the records
// (the complete depth, its result, the easy move), the searches that must
// stop early or not at all, and many short searches on parked helpers, which
// would hang if a wake-up were ever lost.
#include <chrono>
#include <thread>

#include "board/movegen.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/bestmove.h"
#include "smp/busy.h"
#include "smp/driver.h"
#include "smp/root.h"
#include "smp/smp_fixture.h"
#include "smp/state.h"
#include "smp/threads.h"

namespace {

class DriverTest : public SmpTest {
 protected:
  void SetUp() override {
    SmpTest::SetUp();
    static bool initialised = false;
    if (!initialised) {
      cpu_count = 8;
      thread_count = 8;
      engine_init();
      resources_threads_changed();
      initialised = true;
    }
    thread_count = 1;
  }
  // One go depth N search, its protocol lines captured.
  std::vector<std::string> search_to(int depth, int threads = 1) {
    thread_count = threads;
    search_limits_clear();
    search_clear();
    search_limits.depth_limited = true;
    search_limits.depth_limit = depth;
    StdoutCapture capture;
    searching = true;
    search();
    searching = false;
    return capture.lines();
  }
};

TEST_F(DriverTest, OneThreadEndsAtTheRequestedDepthWithALegalResult) {
  set_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  auto lines = search_to(5);
  EXPECT_EQ(last_complete_depth.load(), 5);
  EXPECT_TRUE(best_and_ponder_legal(5));
  EXPECT_EQ(SearchBestAtDepth[6].bound, BOUND_NONE) << "nothing beyond the limit";
  EXPECT_TRUE(search_info[0].stopped.load());
  EXPECT_GT(thread_states[0].nodes.load(), 0u);
  int depth_lines = 0;
  for (const auto& l : lines) depth_lines += l.rfind("info depth ", 0) == 0 && l.find(" nps ") != std::string::npos;
  EXPECT_EQ(depth_lines, 4) << "depths 2 to 5 are reported as complete";
}

TEST_F(DriverTest, EasyMoveWhenOneMoveIsFarAhead) {
  struct Case {
    const char* fen;
    bool easy;
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", true},  // exd5 wins the queen
      {START_FEN, false},
  };
  for (const Case& c : cases) {
    set_root(c.fen);
    search_to(3);
    EXPECT_EQ(search_roots[0].easy.load(), c.easy) << c.fen;
  }
}

TEST(TimeRules, WhichRuleEndsATimedSearchAfterADepth) {
  // Normal time 1.6 s: the easy move may end the search from 0.2 s, a quiet
  // depth from 0.96 s, anything from 1.6 s.
  struct Case {
    double elapsed;
    bool easy, bad, change, mate_allowed, options_changed;
    bool fires;
  };
  const Case cases[] = {
      {0.19, true, false, false, true, false, false},   // easy, but too early
      {0.21, true, false, false, true, false, true},    // easy move, best move unchanged
      {0.21, true, false, true, true, false, false},    // easy, but the best move changed
      {0.21, true, true, false, true, false, false},    // easy, but the score fell
      {0.21, false, false, false, true, false, false},  // not easy, too early for a quiet depth
      {0.97, false, false, false, true, false, true},   // quiet depth
      {0.97, false, false, true, true, false, false},   // the best move changed
      {0.97, false, false, false, true, true, false},   // options changed during the game
      {1.60, false, false, true, true, true, true},     // the normal time is used
      {1.60, false, true, false, true, false, false},   // ... but not on a bad depth
      {5.00, true, false, false, false, false, false},  // a mate to confirm: none of them
  };
  for (const Case& c : cases)
    EXPECT_EQ(search_time_rules_fire(c.elapsed, 1.6, c.easy, c.bad, c.change, c.mate_allowed, c.options_changed),
              c.fires)
        << c.elapsed << " easy " << c.easy << " bad " << c.bad << " change " << c.change;
}

TEST_F(DriverTest, ChangeMeansTheBestMoveDiffersFromTheFirstOfTheList) {
  // exd5 wins the queen. The list starts with the previous depth's best: a
  // depth that confirms it leaves change clear, one that replaces a king
  // move by it sets change.
  set_root("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  search_to(3);
  SearchRoot& root = search_roots[0];
  const Move capture = root_move("e4d5"), king = root_move("e1f1");
  ASSERT_EQ(root.list.moves[0], capture);
  for (bool capture_first : {true, false}) {
    root_list_to_front(root.list, capture_first ? capture : king);
    root.change = false;
    search_info[0].stop = false;
    search_limits.depth_limited = false;
    thread_states[0].position = root_position;
    search_root(root, thread_states[0].position, 4, false, 0);
    EXPECT_EQ(root.list.moves[0], capture);
    EXPECT_EQ(root.change.load(), !capture_first) << (capture_first ? "capture first" : "king move first");
  }
}

TEST_F(DriverTest, RootMoveAnotherThreadSearchesWaitsForTheEndOfTheList) {
  // A thread that searches every root move of a depth (it joined the
  // depth) puts off a later move that another thread has marked, and
  // searches it last; the first move is never put off, and one thread alone
  // never looks at the marks. The move searched last is the one the root
  // record names when the iteration ends.
  set_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  search_to(2);
  struct Case {
    int threads;
    bool joined;  // false: the thread claims the root moves it searches
    int marked;   // index in the list, -1 for none
    int last;     // index of the move searched last
  };
  SearchRoot& root = search_roots[0];
  const int n = root.list.count;
  ASSERT_GE(n, 3);
  const Case cases[] = {
      {2, true, -1, n - 1},  // nothing marked: the list order
      {2, true, 1, 1},       // the second move waits for the end
      {2, true, 0, n - 1},   // the first move is searched at once
      {1, true, 1, n - 1},   // one thread: no deferral
      // A thread that claims its moves claims a put-off move only when it
      // comes back to it, and so still searches it.
      {2, false, 1, 1},
  };
  const int depth = BUSY_MIN_DEPTH;
  for (const Case& c : cases) {
    search_to(2);
    const MoveList before = root.list;
    thread_count = c.threads;
    root.joined = c.joined;
    for (auto& claims : root_claim_count) claims.store(0);
    busy_clear();
    uint64_t mark = 0;
    if (c.marked >= 0) mark = busy_mark(root_position.key, before.moves[c.marked]);
    search_info[0].stop = false;
    search_limits.depth_limited = false;
    thread_states[0].depth = depth;
    thread_states[0].position = root_position;
    search_root(root, thread_states[0].position, depth, false, 0);
    EXPECT_EQ(root.cur_move, before.moves[c.last]) << "threads " << c.threads << " joined " << c.joined << " marked " << c.marked;
    if (c.marked >= 0) busy_unmark(mark);
    root.joined = false;
    thread_count = 1;
  }
}

TEST_F(DriverTest, SingleLegalMoveStopsAtDepthSeven) {
  set_root("7k/R7/8/8/8/p7/8/6RK b - - 0 1");
  search_to(30);
  EXPECT_EQ(search_limits.depth_limit, 7);
  EXPECT_EQ(last_complete_depth.load(), 7);
  EXPECT_EQ(SearchBestAtDepth[7].move, root_move("a3a2"));
}

TEST_F(DriverTest, NoLegalMoveLeavesEveryDepthEmpty) {
  set_root("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  search_to(5, 2);
  EXPECT_EQ(root_moves.count, 0);
  EXPECT_EQ(last_complete_depth.load(), 63);
  for (int d = 0; d < MAX_DEPTH; d++) EXPECT_EQ(SearchBestAtDepth[d].bound, BOUND_NONE) << d;
  EXPECT_TRUE(search_info[0].stop.load());
}

TEST_F(DriverTest, PositionWithoutTwoKingsIsNotSearched) {
  set_root("8/8/8/3Q4/8/8/8/4K3 w - - 0 1");
  ASSERT_FALSE(root_position.legal_kings);
  auto lines = search_to(5, 2);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(thread_states[0].nodes.load(), 0u);
  EXPECT_EQ(SearchBestAtDepth[1].bound, BOUND_NONE);
}

TEST_F(DriverTest, EmptyBookLetsTheSearchRun) {
  option_set("OwnBook", "true");
  search_to(3);
  option_set("OwnBook", "false");
  EXPECT_EQ(last_complete_depth.load(), 3);
  EXPECT_TRUE(best_and_ponder_legal(3));
}

TEST_F(DriverTest, ManyShortSearchesOnParkedHelpers) {
  // Every search wakes the helpers and waits for each of them to stop; a
  // wake-up lost between a helper's stop and its sleep would hang here.
  const char* fens[] = {START_FEN, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                        "8/5pk1/6p1/8/3R4/6P1/r4P1K/8 w - - 0 1"};
  const int counts[] = {2, 8, 3, 5};
  for (int round = 0; round < 200; round++) {
    set_root(fens[round % 3]);
    int threads = counts[round % 4];
    search_to(2 + round % 3, threads);
    for (int t = 0; t < threads; t++) EXPECT_TRUE(search_info[t].stopped.load()) << "round " << round << " thread " << t;
    int played = bestmove_choose_depth();
    ASSERT_GE(played, 1) << "round " << round;
    Position pos = root_position;
    EXPECT_TRUE(bestmove_is_legal(pos, static_cast<Move>(SearchBestAtDepth[played].move))) << "round " << round;
  }
}

TEST_F(DriverTest, QuitWakesParkedHelpersAndTheyEnd) {
  thread_count = 3;
  ASSERT_TRUE(search_thread_exists(1));
  ASSERT_TRUE(search_thread_exists(2));
  quit_threads = true;
  resume_threads();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((search_thread_exists(1) || search_thread_exists(2)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(search_thread_exists(1));
  EXPECT_FALSE(search_thread_exists(2));
  EXPECT_TRUE(search_thread_exists(3)) << "helpers above the thread count are not woken";
  // Helpers made anew take part in searches again.
  quit_threads = false;
  search_threads_create();
  EXPECT_TRUE(search_thread_exists(1));
  set_root(START_FEN);
  search_to(4, 3);
  for (int t = 0; t < 3; t++) EXPECT_TRUE(search_info[t].stopped.load()) << t;
}

TEST_F(DriverTest, HelpersTakePart) {
  set_root(START_FEN);
  search_to(6, 4);
  uint64_t helper_nodes = 0;
  for (int t = 1; t < 4; t++) helper_nodes += thread_states[t].nodes.load();
  EXPECT_GT(helper_nodes, 0u) << "the helpers took part";
  for (int t = 0; t < 4; t++) EXPECT_GE(thread_depth[t].load(), 1);
}

}  // namespace

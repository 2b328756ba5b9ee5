// The input poll's time rules and stop flags, and the note of a pending
// result that only thread 0 sends.
#include <gtest/gtest.h>

#include "shell/go.h"
#include "shell/options.h"
#include "shell/poll.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/state.h"
#include "support/test_support.h"

namespace {

class PollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    option_init_defaults();
    thread_count = 2;
    search_clear();
    search_limits_clear();
    main_phase = false;
    last_best_was_mate = false;
    // The test's own standard input must not be read as commands.
    search_poll_read_input(false);
  }
  void TearDown() override {
    search_clear();
    search_limits_clear();
    last_best_was_mate = false;
    search_poll_read_input(false);
    thread_count = 1;
  }
};

// The poll reads the thread's clock in every phase: stop the timer at the
// given reading, so that the poll sees exactly that much time elapsed.
void set_clock(ThreadId t, double seconds) {
  SearchTimer& timer = thread_states[t].timer;
  timer.running = false;
  timer.acc_real = seconds;
  timer.acc_cpu = 0.0;
  thread_states[t].elapsed = seconds;
}

// Where a thread stands: the depth and index of its root move in progress,
// and whether its iteration there has run into trouble.
struct RootAt {
  int depth, index;
  bool bad;
};

struct TimeCase {
  const char* what;
  bool time_limited;
  double elapsed;
  RootAt poller, other;  // the polling thread (1) and thread 0
  bool next_result;      // a result is recorded for depth 7
  bool mate_found, last_best_was_mate, infinite, stop_requested;
  bool flag, stop;
};

// A timed search of `threads` threads with a normal budget of 0.5 s, an
// extended one of 1 s and a hard limit of 2 s, nothing searched yet.
void start_timed_search(int threads) {
  thread_count = threads;
  search_clear();
  search_limits_clear();
  search_limits.time_limited = true;
  search_limits.time_normal = 0.5;
  search_limits.time_extended = 1.0;
  search_limits.time_max = 2.0;
}

void run_time_case(const TimeCase& c, int threads, ThreadId poller) {
  start_timed_search(threads);
  search_limits.time_limited = c.time_limited;
  search_limits.infinite_or_ponder = c.infinite;
  last_complete_depth = 6;
  last_complete_depth_tactical = 6;
  mate_found = c.mate_found;
  last_best_was_mate = c.last_best_was_mate;
  set_clock(poller, c.elapsed);
  auto place = [](ThreadId t, const RootAt& at) {
    search_roots[t].cur_depth = at.depth;
    search_roots[t].cur_index = at.index;
    search_roots[t].bad = at.bad;
  };
  place(poller, c.poller);
  if (poller != 0) place(0, c.other);
  if (c.next_result) {
    SearchBestAtDepth[7].move = 1;
    SearchBestAtDepth[7].value = 20;
    SearchBestAtDepth[7].bound = BOUND_EXACT;
  }
  search_info[poller].stop_requested = c.stop_requested;

  search_poll(poller);
  EXPECT_EQ(search_roots[poller].flag.load(), c.flag) << c.what;
  EXPECT_EQ(search_info[0].stop.load(), c.stop) << c.what;
  if (poller != 0) {
    EXPECT_FALSE(search_roots[0].flag.load()) << c.what;  // another thread's flag is its own
  }
}

}  // namespace

// The extended-time rule judges the whole search: the depth after the last
// completed one (7 here) must have begun, no thread may have finished a
// root move there yet (which leaves a result for the depth), and no thread
// on it may have run into trouble; which thread polls does not matter.
TEST_F(PollTest, TimeRulesAndStopRequests) {
  // extended budget 1 s, hard limit 2 s; the last complete depth is 6.
  const RootAt first7{7, 0, false}, later7{7, 3, false}, bad7{7, 0, true};
  const RootAt first8{8, 0, false}, later8{8, 4, false}, old6{6, 5, false};
  const bool none = false, result7 = true;
  const TimeCase cases[] = {
      {"inside the budgets", true, 0.5, first7, later8, none, false, false, false, false, false, false},
      {"extended, at the start of the next depth", true, 1.0, first7, later8, none, false, false, false, false,
       true, true},
      {"extended, but the iteration goes badly", true, 1.5, bad7, later8, none, false, false, false, false, false,
       false},
      {"extended, past the first root move", true, 1.5, later7, first8, result7, false, false, false, false, false,
       false},
      {"extended, two depths ahead, the next depth still on its first move", true, 1.5, later8, first7, none, false,
       false, false, false, true, true},
      {"extended, two depths ahead, the next depth past its first move", true, 1.5, first8, later7, result7, false,
       false, false, false, false, false},
      {"extended, two depths ahead, the next depth in trouble", true, 1.5, first8, bad7, none, false, false, false,
       false, false, false},
      {"extended, two threads share the next depth, each on its first move", true, 1.5, later7, first7, none, false,
       false, false, false, true, true},
      {"extended, of two threads on the next depth one has finished a move", true, 1.5, first7, later7, result7,
       false, false, false, false, false, false},
      {"extended, a thread finished a move of the next depth and went on", true, 1.5, first7, first8, result7,
       false, false, false, false, false, false},
      {"extended, no thread has begun the next depth", true, 1.5, first8, old6, none, false, false, false, false,
       false, false},
      {"extended, last move was a mate not yet found again", true, 1.5, first7, later8, none, false, true, false,
       false, false, false},
      {"extended, the mate found again", true, 1.5, first7, later8, none, true, true, false, false, true, true},
      {"hard limit whatever the iteration", true, 2.0, {9, 5, true}, later7, result7, false, true, false, false,
       true, true},
      {"hard limit under go infinite: flag only", true, 2.5, first7, later8, none, false, false, true, false, true,
       false},
      {"extended under go ponder: flag only", true, 1.2, first7, later8, none, false, false, true, false, true,
       false},
      {"stop requested", true, 0.1, first7, later8, none, false, false, false, true, false, true},
      {"stop requested under go infinite", false, 0.1, first7, later8, none, false, false, true, true, false, true},
      {"no time limit", false, 100.0, first7, later8, none, false, false, false, false, false, false},
  };
  for (const TimeCase& c : cases) run_time_case(c, 2, 1);
}

// With one thread the rule is the thread's own: it fires on the first root
// move of the depth after the last completed one, and nowhere else. (Once
// the thread is past that move, the move has left its result.)
TEST_F(PollTest, ExtendedTimeRuleOnOneThread) {
  const TimeCase cases[] = {
      {"on the first move of the next depth", true, 1.5, {7, 0, false}, {}, false, false, false, false, false, true,
       true},
      {"on a later move of the next depth", true, 1.5, {7, 1, false}, {}, true, false, false, false, false, false,
       false},
      {"on the first move, in trouble", true, 1.5, {7, 0, true}, {}, false, false, false, false, false, false,
       false},
      {"on the first move of a depth already complete", true, 1.5, {6, 0, false}, {}, false, false, false, false,
       false, false, false},
      {"before the extended budget", true, 0.9, {7, 0, false}, {}, false, false, false, false, false, false,
       false},
  };
  for (const TimeCase& c : cases) run_time_case(c, 1, 0);
}

// In a mixed search the tactical threads (thread 0 of two) decide on the
// depths their kind completed: with 8 complete for them and 6 for both
// kinds, the rule looks at depth 9, not 7.
TEST_F(PollTest, ExtendedTimeRuleInMixedStyleLooksPastTheTacticalDepth) {
  option_set("Playing Style", "Mixed");
  struct Case {
    const char* what;
    int tactical_depth, positional_depth;
    bool result7, result9;
    bool flag;
  } cases[] = {
      {"tactical thread on the first move of 9, positional deep in 7", 9, 7, true, false, true},
      {"a move of 9 finished", 9, 7, false, true, false},
      {"both on 9, nothing finished there", 9, 9, true, false, true},
      {"both on 7, nobody on 9 yet", 7, 7, false, false, false},
  };
  for (const Case& c : cases) {
    start_timed_search(2);
    last_complete_depth = 6;
    last_complete_depth_tactical = 8;
    set_clock(1, 1.5);
    search_roots[0].cur_depth = c.tactical_depth;
    search_roots[1].cur_depth = c.positional_depth;
    if (c.result7) SearchBestAtDepth[7].bound = BOUND_EXACT;
    if (c.result9) SearchBestAtDepth[9].bound = BOUND_EXACT;
    EXPECT_EQ(search_latest_complete_depth(), 8) << c.what;
    search_poll(1);
    EXPECT_EQ(search_roots[1].flag.load(), c.flag) << c.what;
  }
  option_set("Playing Style", "Tactical");
}

// An easy move that a completed depth found before its time (an eighth of
// the normal 0.5 s) is played by the first poll after that time, in the
// middle of the next iteration - unless some thread has since met a better
// move at the root (its easy mark cleared) or trouble.
TEST_F(PollTest, EasyMoveIsPlayedInTheMiddleOfAnIteration) {
  struct Case {
    const char* what;
    double elapsed;
    bool pending, easy0, easy1, bad0, ponder;
    bool flag, stop;
  } cases[] = {
      {"due", 0.07, true, true, true, false, false, true, true},
      {"found, but not yet an eighth of the normal time", 0.06, true, true, true, false, false, false, false},
      {"no completed depth found it", 0.3, false, true, true, false, false, false, false},
      {"the other thread met a better move", 0.3, true, false, true, false, false, false, false},
      {"the polling thread met a better move", 0.3, true, true, false, false, false, false, false},
      {"the other thread ran into trouble", 0.3, true, true, true, true, false, false, false},
      {"due while pondering: flag only", 0.3, true, true, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    start_timed_search(2);
    search_limits.infinite_or_ponder = c.ponder;
    last_complete_depth = 6;
    // Both threads deep in depth 7, far from its first move: the extended
    // rule has nothing to say.
    for (ThreadId t = 0; t < 2; t++) {
      search_roots[t].cur_depth = 7;
      search_roots[t].cur_index = 3;
    }
    SearchBestAtDepth[7].bound = BOUND_EXACT;
    easy_move_pending = c.pending;
    search_roots[0].easy = c.easy0;
    search_roots[1].easy = c.easy1;
    search_roots[0].bad = c.bad0;
    set_clock(1, c.elapsed);
    search_poll(1);
    EXPECT_EQ(search_roots[1].flag.load(), c.flag) << c.what;
    EXPECT_EQ(search_info[0].stop.load(), c.stop) << c.what;
  }
}

TEST_F(PollTest, AFlagSetEarlierStopsOnceTheLimitIsLifted) {
  // Under go ponder the time rule only sets the flag; once ponderhit has
  // cleared the limit, the next poll turns it into the global stop.
  search_limits.time_limited = true;
  search_limits.time_extended = 1.0;
  search_limits.time_max = 2.0;
  search_limits.infinite_or_ponder = true;
  set_clock(1, 3.0);
  search_poll(1);
  EXPECT_TRUE(search_roots[1].flag.load());
  EXPECT_FALSE(search_info[0].stop.load());
  search_limits.infinite_or_ponder = false;
  search_poll(1);
  EXPECT_TRUE(search_info[0].stop.load());
}

TEST_F(PollTest, PendingResultIsSentByThreadZeroOnly) {
  struct Case {
    ThreadId thread;
    int pending_depth, last_complete;
    bool cleared;
  } cases[] = {
      {0, 5, 5, true},
      {0, 7, 5, true},
      {0, 4, 5, false},  // older than the complete depth: left alone
      {1, 7, 5, false},  // a helper leaves the note to thread 0
  };
  for (const auto& c : cases) {
    search_clear();
    pending_report = true;
    pending_depth = c.pending_depth;
    last_complete_depth = c.last_complete;
    search_poll(c.thread);
    EXPECT_EQ(pending_report.load(), !c.cleared) << c.thread << " " << c.pending_depth;
    EXPECT_EQ(pending_depth.load(), c.cleared ? 0 : c.pending_depth) << c.thread << " " << c.pending_depth;
  }
}

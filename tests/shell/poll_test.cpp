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

struct TimeCase {
  const char* what;
  bool time_limited;
  double elapsed;
  bool bad;
  int cur_depth, cur_index;
  bool mate_found, last_best_was_mate, infinite, stop_requested;
  bool flag, stop;
};

}  // namespace

TEST_F(PollTest, TimeRulesAndStopRequests) {
  // extended budget 1 s, hard limit 2 s; the last complete depth is 6.
  const TimeCase cases[] = {
      {"inside the budgets", true, 0.5, false, 7, 0, false, false, false, false, false, false},
      {"extended, at the start of the next depth", true, 1.0, false, 7, 0, false, false, false, false, true, true},
      {"extended, but the iteration goes badly", true, 1.5, true, 7, 0, false, false, false, false, false, false},
      {"extended, past the first root move", true, 1.5, false, 7, 3, false, false, false, false, false, false},
      {"extended, two depths ahead", true, 1.5, false, 8, 0, false, false, false, false, false, false},
      {"extended, last move was a mate not yet found again", true, 1.5, false, 7, 0, false, true, false, false,
       false, false},
      {"extended, the mate found again", true, 1.5, false, 7, 0, true, true, false, false, true, true},
      {"hard limit whatever the iteration", true, 2.0, true, 9, 5, false, true, false, false, true, true},
      {"hard limit under go infinite: flag only", true, 2.5, false, 7, 0, false, false, true, false, true, false},
      {"extended under go ponder: flag only", true, 1.2, false, 7, 0, false, false, true, false, true, false},
      {"stop requested", true, 0.1, false, 7, 0, false, false, false, true, false, true},
      {"stop requested under go infinite", false, 0.1, false, 7, 0, false, false, true, true, false, true},
      {"no time limit", false, 100.0, false, 7, 0, false, false, false, false, false, false},
  };
  for (const TimeCase& c : cases) {
    search_clear();
    search_limits_clear();
    search_limits.time_limited = c.time_limited;
    search_limits.time_normal = 0.5;
    search_limits.time_extended = 1.0;
    search_limits.time_max = 2.0;
    search_limits.infinite_or_ponder = c.infinite;
    last_complete_depth = 6;
    mate_found = c.mate_found;
    last_best_was_mate = c.last_best_was_mate;
    const ThreadId t = 1;
    set_clock(t, c.elapsed);
    search_roots[t].bad = c.bad;
    search_roots[t].cur_depth = c.cur_depth;
    search_roots[t].cur_index = c.cur_index;
    search_info[t].stop_requested = c.stop_requested;

    search_poll(t);
    EXPECT_EQ(search_roots[t].flag.load(), c.flag) << c.what;
    EXPECT_EQ(search_info[0].stop.load(), c.stop) << c.what;
    EXPECT_FALSE(search_roots[0].flag.load()) << c.what;  // another thread's flag is its own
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

// The shared search records: the reset before a search, the clamped option
// readers, the claim-table sums, the timer and the copy helpers.
#include <chrono>
#include <thread>

#include "search_fixture.h"
#include "shell/uci.h"

namespace {

class SearchStateTest : public SearchFixture {};

// Each record gets a value it would not hold after a reset, mostly at an index above 0, so a reset
// that skips a table or handles only its first entry fails below.
TEST_F(SearchStateTest, ClearEmptiesResultsAndMarksTheFirstDepths) {
  // Set before search_clear because the sums at depths 0 and 1 are expected to equal the thread
  // count.
  thread_count = 3;
  SearchBestAtDepth[5].move = 123;
  SearchBestAtDepth[5].value = 77;
  SearchBestAtDepth[5].pv[0] = 123;
  thread_best[2][7].value = 5;
  last_complete_depth = 9;
  root_claims[4][3] = 99;
  root_alpha_floor[6] = 12;
  search_info[1].stop = true;
  search_roots[2].easy = true;
  thread_states[1].nodes = 1000;
  search_clear();
  for (int d = 0; d < MAX_DEPTH; d++) {
    EXPECT_EQ(SearchBestAtDepth[d].value, VALUE_NONE);
    EXPECT_EQ(SearchBestAtDepth[d].move, 0u);
    EXPECT_EQ(SearchBestAtDepth[d].pv[0], MOVE_NONE);
    EXPECT_EQ(root_alpha_floor[d].load(), VALUE_NONE);
    EXPECT_EQ(root_claim_count[d].load(), 0);
  }
  EXPECT_EQ(thread_best[2][7].value, VALUE_NONE);
  EXPECT_EQ(root_claims[4][3].load(), 0u);
  EXPECT_EQ(last_complete_depth.load(), 0);
  EXPECT_FALSE(search_info[1].stop.load());
  EXPECT_FALSE(search_roots[2].easy.load());
  EXPECT_EQ(thread_states[1].nodes.load(), 0u);
  EXPECT_EQ(search_info[2].poll_countdown, POLL_INTERVAL);
  // Depths 0 and 1 count as taken and done by every thread.
  for (int d : {0, 1}) {
    // Both styles count the full three threads here; the total is not split between tactical and
    // positional.
    EXPECT_EQ(count_started_tactical(d), 3);
    EXPECT_EQ(count_started_positional(d), 3);
    EXPECT_EQ(count_done_tactical(d), 3);
    EXPECT_EQ(count_done_positional(d), 3);
  }
  EXPECT_EQ(count_started_tactical(2), 0);
  // Depths outside the tables sum to nothing instead of reading past them.
  EXPECT_EQ(count_started_tactical(MAX_DEPTH), 0);
  EXPECT_EQ(count_done_positional(-1), 0);
  // The thread count is a global that outlives this test, so it goes back to one.
  thread_count = 1;
}

// The Mixed style gives half the threads, but at least one: 4 asked of 4 threads gives 2, while 4
// asked of a single thread still gives 1. The style name matches in lower case too.
TEST_F(SearchStateTest, ThreadsPerDepth) {
  struct Case {
    const char* option;
    int threads;
    const char* style;
    int expected;
  } cases[] = {
      {"3", 2, "Tactical", 2}, {"3", 2, "Mixed", 1}, {"4", 1, "Mixed", 1}, {"3", 2, "mixed", 1},
      {"4", 4, "Mixed", 2},    {"5", 8, "Positional", 5},
      // Out-of-range option texts are brought into 1 .. thread_count.
      {"0", 4, "Tactical", 1}, {"-3", 2, "Mixed", 1}, {"99", 4, "Tactical", 4}, {"junk", 3, "Tactical", 1},
  };
  for (const auto& c : cases) {
    option_set("Threads Per Depth", c.option);
    option_set("Playing Style", c.style);
    thread_count = c.threads;
    search_clear();
    EXPECT_EQ(threads_per_depth, c.expected) << c.option << " " << c.threads << " " << c.style;
  }
  thread_count = 1;
}

// The reader returns the index of the last line, not the number of lines, so "4" gives 3. Text
// that is no number ends at 0, like zero and negative values.
TEST_F(SearchStateTest, MultiPvReaderClamps) {
  struct Case {
    const char* option;
    int expected;
  } cases[] = {{"1", 0}, {"4", 3}, {"40", 39}, {"0", 0}, {"-7", 0}, {"500", MULTIPV_MAX - 1}, {"x", 0}};
  for (const auto& c : cases) {
    option_set("MultiPV", c.option);
    EXPECT_EQ(multipv_last_from_option(), c.expected) << c.option;
  }
}

// The opening means a game from the start position with fewer than 20 moves: 19 clears the flag
// and 20 keeps it. From another position it is kept even at move 0.
TEST_F(SearchStateTest, LastBestWasMateSurvivesOnlyOutsideTheOpening) {
  struct Case {
    bool startpos;
    int moves;
    bool kept;
  } cases[] = {{true, 0, false}, {true, 19, false}, {true, 20, true}, {false, 0, true}, {false, 30, true}};
  for (const auto& c : cases) {
    from_startpos = c.startpos;
    game_move_count = c.moves;
    // Set anew in each round, since a round that clears the flag would leave it false for the
    // next.
    last_best_was_mate = true;
    search_clear();
    EXPECT_EQ(last_best_was_mate.load(), c.kept) << c.startpos << " " << c.moves;
  }
  from_startpos = true;
  game_move_count = 0;
  last_best_was_mate = false;
}

TEST_F(SearchStateTest, TimerLoadStaysWithinZeroAndOne) {
  SearchTimer timer{};
  timer.running = false;
  EXPECT_EQ(timer_cpu_load(timer), 0.0);
  EXPECT_EQ(timer_real_seconds(timer), 0.0);

  search_timer_start(timer);
  // Sleeping uses no processor time; spinning uses all of one.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const double idle = timer_cpu_load(timer);
  EXPECT_GE(idle, 0.0);
  EXPECT_LT(idle, 0.8);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
  volatile uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  // The timer was not restarted, so this load covers the sleep as well: about 120 ms of work in
  // 150 ms, or 0.8 at best.
  const double busy = timer_cpu_load(timer);
  EXPECT_GT(busy, idle);
  EXPECT_LE(busy, 1.0);
  // 30 ms of sleep and 120 ms of spinning make 0.15 seconds, less a little slack.
  EXPECT_GE(timer_real_seconds(timer), 0.14);

  search_timer_start(thread_states[0].timer);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  search_time_update(0);
  EXPECT_GE(thread_states[0].elapsed, 0.015);
  // The wide upper bound tolerates a loaded machine, yet a result in milliseconds, about 20, would
  // fail it.
  EXPECT_LT(thread_states[0].elapsed, 5.0);
}

TEST_F(SearchStateTest, PvCopyStopsAtTheEndOrTheNullMove) {
  struct Case {
    std::vector<Move> src;
    std::vector<Move> expected;
  } cases[] = {
      {{100, 200, 300, MOVE_NONE}, {100, 200, 300}},
      {{100, MOVE_NULL, 300, MOVE_NONE}, {100}},
      {{MOVE_NONE}, {}},
  };
  for (const auto& c : cases) {
    Move dst[PV_MAX];
    // The filler differs from MOVE_NONE, so an end mark that was never written cannot pass.
    for (Move& m : dst) m = 999;
    pv_copy(dst, c.src.data());
    for (size_t i = 0; i < c.expected.size(); i++) EXPECT_EQ(dst[i], c.expected[i]);
    EXPECT_EQ(dst[c.expected.size()], MOVE_NONE);
  }
  // A source without an end within PV_MAX is cut, still ended by 0.
  Move long_src[PV_MAX + 8];
  for (Move& m : long_src) m = 77;
  // The destination is also longer than PV_MAX, so a write past the limit lands inside the array
  // and shows up as a lost 999.
  Move dst[PV_MAX + 8];
  for (Move& m : dst) m = 999;
  pv_copy(dst, long_src);
  EXPECT_EQ(dst[PV_MAX - 2], 77);
  EXPECT_EQ(dst[PV_MAX - 1], MOVE_NONE);
  EXPECT_EQ(dst[PV_MAX], 999);
}

TEST_F(SearchStateTest, RootListCopyTakesCountMovesAndScores) {
  MoveList src;
  src.count = 3;
  for (int i = 0; i < 3; i++) {
    src.moves[i] = static_cast<Move>(100 + i);
    src.scores[i] = static_cast<int16_t>(-5 * i);
  }
  MoveList dst;
  // A stale, larger count shows that the copy replaces the old length.
  dst.count = 50;
  root_list_copy(dst, src);
  ASSERT_EQ(dst.count, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(dst.moves[i], 100 + i);
    EXPECT_EQ(dst.scores[i], -5 * i);
  }
}

}  // namespace

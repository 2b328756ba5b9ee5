// The lazy set-up and the rebuilds after setoption, each in a fresh process
// (the death-test machinery re-runs the test binary), because the set-up
// happens once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "eval/material.h"
#include "eval/pawn.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/uci.h"

namespace {

// The checks run in a child process, and the parent judges it by its exit status. Failures are
// therefore counted here and turned into that status by finish().
int failures = 0;
// Prints and carries on, so one run shows every failed check and not just the first.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    failures++;
  }
}

void run(const char* command) {
  char line[256];
  // Gives loop_execute a modifiable array of its own instead of a string literal. Commands longer
  // than 255 characters would be cut.
  std::snprintf(line, sizeof line, "%s", command);
  loop_execute(line);
}

// A fresh engine state as start-up leaves it, on a two-processor machine.
void fresh_engine() {
  // Leaves the engine before its lazy set-up: engine_initialised stays false and the transposition
  // table unallocated until a command such as isready needs them. The processor count is fixed at
  // 2 so that the thread checks do not depend on the machine.
  option_init_defaults();
  cpu_count = 2;
  thread_count = 1;
  startup_init_tables();
}

[[noreturn]] void finish() {
  // _Exit runs no destructors or exit handlers and need not flush open streams, so the FAILED
  // lines are pushed out by hand first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(failures == 0 ? 0 : 1);
}

class ResourcesTest : public ::testing::Test {
 protected:
  // Set before each test body, because EXPECT_EXIT reads the style when it starts the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

// 256 MB gives 2^24 entries, which works out to 16 bytes an entry, plus 3 extra ones. The set-up
// must use the Hash value given before it, and must run once: comparing the entries pointer shows
// that a second isready does not allocate again.
TEST_F(ResourcesTest, TableIsSizedOnceWhenTheEngineIsFirstNeeded) {
  EXPECT_EXIT(
      {
        fresh_engine();
        run("ucinewgame");  // before the set-up: nothing happens
        check(!engine_initialised, "ucinewgame does not set up the engine");
        run("setoption name Hash value 256");
        check(trans.entries == nullptr, "setoption alone allocates nothing");
        run("isready");
        check(engine_initialised, "isready sets up the engine");
        check(trans.size == (1u << 24) + 3, "the table has the size set before the set-up");
        check(pawn_cache[0].table != nullptr && material_cache[0].table != nullptr, "caches of thread 0");
        TransEntry* first = trans.entries;
        run("isready");
        check(trans.entries == first, "a second isready keeps the table");
        finish();
      },
      ::testing::ExitedWithCode(0), "");
}

// Sizes go down to a power of two: 100 MB gives the same 2^22 + 3 entries as 64 MB. A value below
// the minimum of 16 is ignored and not raised to it, so after 32 and then 8 the table keeps its
// 2^21 + 3 entries. The final probe checks that a rebuilt table holds nothing under an arbitrary
// key.
TEST_F(ResourcesTest, HashChangesAfterTheSetUp) {
  EXPECT_EXIT(
      {
        fresh_engine();
        run("isready");
        check(trans.size == (1u << 22) + 3, "64 MB by default");
        run("setoption name Hash value 32");
        check(trans.size == (1u << 21) + 3, "32 MB");
        run("setoption name Hash value 8");
        check(trans.size == (1u << 21) + 3, "below 16 the table stays");
        run("setoption name Hash value 100");
        check(trans.size == (1u << 22) + 3, "100 gives 64 MB");
        run("setoption name hash value 16");
        check(trans.size == (1u << 20) + 3, "the name in any letter case");
        // A new table starts cleared.
        TransHit hit;
        check(!trans_probe(0x0123456789ABCDEFull, 0, hit), "new table is empty");
        finish();
      },
      ::testing::ExitedWithCode(0), "");
}

// Each item is first given a value it does not have after a reset; trans_inc_date, for one, moves
// the date off 0, without which the date check would prove nothing. The history value goes back to
// 0, but its counter goes back to 3, not 0.
TEST_F(ResourcesTest, UcinewgameClearsTableAndOrdering) {
  EXPECT_EXIT(
      {
        fresh_engine();
        run("isready");
        trans_inc_date();
        trans_store(0x1111222233334444ull, 0x0123, 9, BOUND_EXACT, 17);
        sort_tables[0].killers[4][0] = 0x0345;
        sort_tables[0].history[100] = 77;
        sort_tables[0].history_total[100] = 999;
        run("ucinewgame");
        TransHit hit;
        check(!trans_probe(0x1111222233334444ull, 0, hit), "table cleared");
        check(trans.date == 0, "date back to 0");
        check(sort_tables[0].killers[4][0] == MOVE_NONE, "killers cleared");
        check(sort_tables[0].history[100] == 0, "history cleared");
        check(sort_tables[0].history_total[100] == 3, "counters back to their start");
        check(options_changed, "options_changed set");
        finish();
      },
      ::testing::ExitedWithCode(0), "");
}

// No isready is sent, so the ordering tables must be usable and reset without the lazy set-up. The
// killer is stored again before the second command, because the first has already wiped it; the
// reset happens even when the name matches no option.
TEST_F(ResourcesTest, EverySetoptionResetsTheOrderingTables) {
  EXPECT_EXIT(
      {
        fresh_engine();
        sort_tables[0].killers[1][1] = 0x0111;
        sort_tables[0].history_hit[5] = 50;
        run("setoption name Delta Margin value 70");
        check(sort_tables[0].killers[1][1] == MOVE_NONE, "killers reset by setoption");
        check(sort_tables[0].history_hit[5] == 3, "counters reset by setoption");
        sort_tables[0].killers[1][1] = 0x0111;
        run("setoption name NoSuchOption value 1");
        check(sort_tables[0].killers[1][1] == MOVE_NONE, "also for a name that matches no option");
        finish();
      },
      ::testing::ExitedWithCode(0), "");
}

// With cpu_count at 2, a request for 4 threads gives 2, and 0 gives 1. isready then allocates one
// pawn and one material cache per thread in use, so slots 0 and 1 are filled and slot 2 stays
// null. The last two commands change the count after the set-up, down and up again.
TEST_F(ResourcesTest, ThreadCountIsCappedByTheProcessors) {
  EXPECT_EXIT(
      {
        fresh_engine();
        run("setoption name Number of Threads value 4");
        check(thread_count == 2, "capped at the two processors");
        run("isready");
        check(pawn_cache[1].table != nullptr && material_cache[1].table != nullptr, "caches for thread 1");
        check(pawn_cache[2].table == nullptr && material_cache[2].table == nullptr, "none for thread 2");
        run("setoption name Number of Threads value 0");
        check(thread_count == 1, "at least one thread");
        run("setoption name Number of Threads value 2");
        check(thread_count == 2, "two again");
        finish();
      },
      ::testing::ExitedWithCode(0), "");
}

// The go command: its keywords, the time budgets from the clock and from a
// fixed move time, and the limits a real go sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/go.h"
#include "support/test_support.h"

namespace {

// One row holds the arguments of go_time_budget followed by the expected TimeBudget. Times are in
// seconds, and -1 stands for a value the go command did not give.
struct BudgetCase {
  const char* what;
  double movetime, time, inc;
  int movestogo;
  // Each of these flags alone raises normal and extended by a quarter (1.625 becomes 2.03125), but
  // both together give 4/3 of the base, 52 / 24.0, not 1.25 squared. The max stays at 52 / 6.6
  // throughout.
  bool ponder, changed;
  // False only when there is neither a move time nor a clock; an increment or movestogo alone sets
  // no limit, as the last row shows.
  bool limited;
  double normal, extended, max;
  bool used_clock;
};

}  // namespace

TEST(GoBudget, FromTheClockAndFromAFixedMoveTime) {
  const BudgetCase cases[] = {
      {"60 s each, first search", -1, 60, -1, -1, false, false, true, 1.625, 2.4375, 52 / 6.6, true},
      {"60 s after a setoption", -1, 60, -1, -1, false, true, true, 2.03125, 3.046875, 52 / 6.6, true},
      {"60 s pondering", -1, 60, -1, -1, true, false, true, 2.03125, 3.046875, 52 / 6.6, true},
      {"60 s pondering after a setoption", -1, 60, -1, -1, true, true, true, 52 / 24.0, 52 / 16.0, 52 / 6.6,
       true},
      {"3 s: nothing left after the reserve", -1, 3, -1, -1, false, false, true, 0, 0, 0, true},
      {"movestogo 40 counts as 32", -1, 60, -1, 40, false, false, true, 1.625, 2.4375, 52 / 6.6, true},
      {"movestogo 0 counts as 32", -1, 60, -1, 0, false, false, true, 1.625, 2.4375, 52 / 6.6, true},
      {"movestogo 10", -1, 60, 0, 10, false, false, true, 5.2, 7.8, 52 / 6.6, true},
      {"movestogo 5 with increment", -1, 60, 2, 5, false, false, true, 52 / 4.5, 52 / 3.0, 12, true},
      {"increment, 32 to go", -1, 100, 1, -1, false, false, true, 90 / 24.0, 90 / 16.0, 90 / 5.0, true},
      {"increment, 20 to go", -1, 100, 1, 20, false, false, true, 109 / 20.0, 109 / 20.0 * 1.5, 109 / 6.6, true},
      {"negative increment counts as 0", -1, 60, -3, -1, false, false, true, 1.625, 2.4375, 52 / 6.6, true},
      {"one move to go", -1, 60, 5, 1, false, false, true, 52 / 4.5, 52 / 3.0, 52, true},
      // A fixed move time is kept: every budget is the time less a margin.
      {"movetime 1 s", 1.0, 60, -1, -1, true, true, true, 0.95, 0.95, 0.95, false},
      {"movetime 60 ms", 0.06, -1, -1, -1, false, false, true, 0.03, 0.03, 0.03, false},
      {"movetime 20 ms", 0.02, -1, -1, -1, false, false, true, 0.01, 0.01, 0.01, false},
      {"movetime 0", 0.0, -1, -1, -1, false, false, true, 0, 0, 0, false},
      {"no clock", -1, -1, 5, 10, false, true, false, 0, 0, 0, false},
  };
  for (const BudgetCase& c : cases) {
    // A move time takes precedence over the clock: the 1 s row also passes 60 s on the clock and
    // both flags, yet expects 0.95 everywhere and used_clock false.
    TimeBudget b = go_time_budget(c.movetime, c.time, c.inc, c.movestogo, c.ponder, c.changed);
    EXPECT_EQ(b.time_limited, c.limited) << c.what;
    EXPECT_NEAR(b.normal, c.normal, 1e-9) << c.what;
    EXPECT_NEAR(b.extended, c.extended, 1e-9) << c.what;
    EXPECT_NEAR(b.max, c.max, 1e-9) << c.what;
    EXPECT_EQ(b.used_clock, c.used_clock) << c.what;
    // Skips rows without a move time (-1) and the row of 0, whose budget is also 0 and so cannot
    // be strictly below it.
    if (c.movetime > 0) {
      EXPECT_LT(b.max, c.movetime) << c.what;
    }
  }
}

// The command line gives times in milliseconds, but the parsed fields hold seconds: "wtime 60000"
// is expected as 60 and "movetime 250" as 0.25. A keyword that does not occur leaves -1 in its
// number, or false in its flag.
struct ParseCase {
  const char* line;
  double wtime, btime, winc, binc, movetime;
  int depth, mate, movestogo;
  bool infinite, ponder;
  // Needs 64 bits: one row asks for 30000000000 nodes, which a 32-bit int cannot hold.
  long long nodes;
  const char* searchmoves;  // the move texts, joined by blanks
};

// When a keyword is repeated the last one wins, so "go depth 3 depth 6" expects 6. Unknown tokens
// are passed over without ending the parse.
TEST(GoParse, KeywordsAndTheirArguments) {
  const ParseCase cases[] = {
      {"go", -1, -1, -1, -1, -1, -1, -1, -1, false, false, -1, ""},
      {"go wtime 60000 btime 59000 winc 1000 binc 500 movestogo 40", 60, 59, 1, 0.5, -1, -1, -1, 40, false, false,
       -1, ""},
      {"go depth 7", -1, -1, -1, -1, -1, 7, -1, -1, false, false, -1, ""},
      {"go mate 3 movetime 250", -1, -1, -1, -1, 0.25, -1, 3, -1, false, false, -1, ""},
      {"go infinite", -1, -1, -1, -1, -1, -1, -1, -1, true, false, -1, ""},
      {"go ponder wtime 1000 btime 2000", 1, 2, -1, -1, -1, -1, -1, -1, false, true, -1, ""},
      {"go nodes 5000 depth 3", -1, -1, -1, -1, -1, 3, -1, -1, false, false, 5000, ""},
      {"go nodes 30000000000", -1, -1, -1, -1, -1, -1, -1, -1, false, false, 30000000000LL, ""},
      // The move texts run up to the next keyword, whatever they are.
      {"go searchmoves e2e4 d2d4 depth 2", -1, -1, -1, -1, -1, 2, -1, -1, false, false, -1, "e2e4 d2d4"},
      {"go depth 4 searchmoves g1f3 x9 e7e8q", -1, -1, -1, -1, -1, 4, -1, -1, false, false, -1, "g1f3 x9 e7e8q"},
      {"go searchmoves infinite", -1, -1, -1, -1, -1, -1, -1, -1, true, false, -1, ""},
      // Keywords are whole, case-sensitive tokens; blanks and tabs separate
      // them and may repeat.
      {"go  Depth 4  depth   5 infinitely", -1, -1, -1, -1, -1, 5, -1, -1, false, false, -1, ""},
      {"go\tdepth\t6 \t movetime\t100\t", -1, -1, -1, -1, 0.1, 6, -1, -1, false, false, -1, ""},
      {"go depth 3 depth 6", -1, -1, -1, -1, -1, 6, -1, -1, false, false, -1, ""},
      // A number that is not one reads as 0, like atoi.
      {"go wtime soon", 0, -1, -1, -1, -1, -1, -1, -1, false, false, -1, ""},
      // Negative arguments are the smallest limits: an empty clock, a move
      // time of 0, depth 1, mate in 1, 0 nodes.
      {"go wtime -100 btime 5000", 0, 5, -1, -1, -1, -1, -1, -1, false, false, -1, ""},
      {"go movetime -1 depth -1 mate -1 nodes -5 winc -20", -1, -1, 0, -1, 0, 1, 1, -1, false, false, 0, ""},
      {"go mate 0 depth 0", -1, -1, -1, -1, -1, 1, 1, -1, false, false, -1, ""},
      // Beyond the range: saturated.
      {"go mate 1073741824 depth 99999999999", -1, -1, -1, -1, -1, 2147483647, 1073741824, -1, false, false, -1,
       ""},
      // A keyword whose value is missing at the end of the line gets the
      // smallest value too.
      {"go movetime 100 depth", -1, -1, -1, -1, 0.1, 1, -1, -1, false, false, -1, ""},
      {"go wtime", 0, -1, -1, -1, -1, -1, -1, -1, false, false, -1, ""},
      {"go infinite nodes", -1, -1, -1, -1, -1, -1, -1, -1, true, false, 0, ""},
  };
  for (const ParseCase& c : cases) {
    // c.line points to a string literal, which must not be written to, so the parser is given a
    // writable copy.
    char line[128];
    std::strncpy(line, c.line, sizeof line - 1);
    // strncpy adds no terminator when the source fills the whole count. A row longer than 127
    // characters would be cut here, so new rows must stay below that or the buffer must grow.
    line[sizeof line - 1] = '\0';
    GoCommand g = go_parse_command(line);
    EXPECT_DOUBLE_EQ(g.wtime, c.wtime) << c.line;
    EXPECT_DOUBLE_EQ(g.btime, c.btime) << c.line;
    EXPECT_DOUBLE_EQ(g.winc, c.winc) << c.line;
    EXPECT_DOUBLE_EQ(g.binc, c.binc) << c.line;
    EXPECT_DOUBLE_EQ(g.movetime, c.movetime) << c.line;
    EXPECT_EQ(g.depth, c.depth) << c.line;
    EXPECT_EQ(g.mate, c.mate) << c.line;
    EXPECT_EQ(g.movestogo, c.movestogo) << c.line;
    EXPECT_EQ(g.infinite, c.infinite) << c.line;
    EXPECT_EQ(g.ponder, c.ponder) << c.line;
    EXPECT_EQ(g.nodes, c.nodes) << c.line;
    // Joining the texts checks their number, order and spelling in one comparison; a count of 0
    // gives the empty string.
    std::string moves;
    for (int i = 0; i < g.searchmoves_count; i++) {
      if (i > 0) moves += ' ';
      moves += g.searchmoves[i];
    }
    EXPECT_EQ(moves, c.searchmoves) << c.line;
  }
}

// ---- through the engine ----

namespace {

using Clock = std::chrono::steady_clock;

// Lines until the bestmove (included); empty when none comes in time.
std::vector<std::string> until_bestmove(EngineProcess& engine, int timeout_ms) {
  std::vector<std::string> lines;
  // One deadline covers the whole search, so an engine that keeps printing lines cannot extend the
  // wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    // The clock is read again after the loop test and the cast drops fractions, so the remainder
    // can be 0 or less; the wait is kept at 1 ms or more.
    auto line = engine.read_line(left > 0 ? left : 1);
    if (!line) break;
    lines.push_back(*line);
    // rfind with position 0 matches only at the start of the line, so the word further along in a
    // line does not end the wait.
    if (line->rfind("bestmove ", 0) == 0) return lines;
  }
  // The lines gathered so far are dropped, so that an empty result means failure and callers need
  // only test for that.
  return {};
}

// Deepest D of the "info depth D seldepth ..." result lines.
int deepest_reported(const std::vector<std::string>& lines) {
  int deepest = 0;
  for (const std::string& l : lines) {
    int d = 0;
    // A line of another kind converts nothing and leaves the maximum alone. If no line matches,
    // the result is 0, which no expected depth in these tests equals.
    if (std::sscanf(l.c_str(), "info depth %d seldepth", &d) == 1 && d > deepest) deepest = d;
  }
  return deepest;
}

void start(EngineProcess& engine) {
  // A failed ASSERT returns from this helper only, not from the test that called it; the failure
  // is still recorded.
  ASSERT_TRUE(engine.started());
  engine.send("uci");
  ASSERT_TRUE(engine.expect_line_starting("uciok").has_value());
}

}  // namespace

// A mate in n is searched to depth 2n - 1, so "go mate 2" expects 3. The Search Depth option
// overrides the go command in both directions: 4 wins over "depth 2", and 2 wins over the 7 plies
// of "mate 4".
TEST(GoCommand, DepthLimitsFromKeywordsAndOptions) {
  struct Case {
    const char* option;  // setoption line or nullptr
    const char* go;
    int depth;
  } cases[] = {
      {nullptr, "go depth 3", 3},
      {nullptr, "go mate 2", 3},
      {"setoption name Search Depth value 4", "go depth 2", 4},
      {"setoption name Search Depth value 2", "go mate 4", 2},
  };
  for (const Case& c : cases) {
    // A fresh process for each case keeps an option set in one from carrying over to the next.
    EngineProcess engine;
    start(engine);
    if (c.option != nullptr) engine.send(c.option);
    engine.send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    engine.send(c.go);
    std::vector<std::string> lines = until_bestmove(engine, 60000);
    ASSERT_FALSE(lines.empty()) << c.go;
    // Equality catches both a search that runs past its limit and one that stops short of it.
    EXPECT_EQ(deepest_reported(lines), c.depth) << (c.option ? c.option : "") << " " << c.go;
  }
}

TEST(GoCommand, MissingArgumentIsReportedAndTheRestStands) {
  EngineProcess engine;
  start(engine);
  engine.send("position startpos");
  // Waiting for readyok keeps start-up and position handling out of the time measured below.
  engine.send("isready");
  ASSERT_TRUE(engine.expect_line_starting("readyok", 10000));
  auto t0 = Clock::now();
  // The depth without a value counts as 1, as in the parse table, while the move time before it
  // still applies.
  engine.send("go movetime 300 depth");
  ASSERT_FALSE(until_bestmove(engine, 10000).empty());
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(ms, 300);
#else
  (void)ms;  // sanitized builds are too slow for the timing
#endif
  EXPECT_TRUE(engine.wait_stderr_containing("parse_go(): missing argument\n", 2000)) << engine.stderr_text();
}

TEST(GoCommand, FixedMoveTimesAreKept) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized engine is too slow between its input polls for real-time limits";
#endif
  struct Case {
    // Kept as text because it is appended to the setoption line.
    const char* threads;
    const char* option;  // "Search Time" in seconds, or nullptr
    const char* go;
    // An upper bound on the wall time from sending go to reading bestmove, so it includes the
    // engine's output and the pipe. In the last case the option's 1 s must win over a clock of 600
    // s.
    int limit_ms;
  } cases[] = {
      {"1", nullptr, "go movetime 200", 200},
      {"1", nullptr, "go movetime 700 wtime 100000 btime 100000", 700},
      {"4", nullptr, "go movetime 400", 400},
      {"1", "setoption name Search Time value 1", "go wtime 600000 btime 600000", 1000},
  };
  for (const Case& c : cases) {
    EngineProcess engine;
    start(engine);
    engine.send(std::string("setoption name Number of Threads value ") + c.threads);
    if (c.option != nullptr) engine.send(c.option);
    engine.send("position startpos moves e2e4 e7e5 g1f3");
    engine.send("isready");
    ASSERT_TRUE(engine.expect_line_starting("readyok", 10000));
    auto t0 = Clock::now();
    engine.send(c.go);
    // The 20 s only guard against a hang; the real limit is checked on ms below.
    ASSERT_FALSE(until_bestmove(engine, 20000).empty()) << c.go;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_LT(ms, c.limit_ms) << c.go << " on " << c.threads << " threads";
    // Not far below either: the time is used.
    EXPECT_GT(ms, c.limit_ms / 3) << c.go;
  }
}

TEST(GoCommand, StatusLinesAtMostOncePerSecond) {
  EngineProcess engine;
  start(engine);
  engine.send("position startpos");
  // Long enough for three whole seconds to pass, with a remainder before the move is due.
  engine.send("go movetime 3300");
  std::vector<std::string> lines = until_bestmove(engine, 20000);
  ASSERT_FALSE(lines.empty());
  std::vector<double> times;
  for (size_t i = 0; i < lines.size(); i++) {
    double t = 0, nps = 0, load = 0;
    unsigned long long nodes = 0;
    // All four numbers must convert, and lines with a pv are left out, so that search results are
    // not counted as status lines.
    if (std::sscanf(lines[i].c_str(), "info time %lf nodes %llu nps %lf cpuload %lf", &t, &nodes, &nps, &load) == 4 &&
        lines[i].find("pv") == std::string::npos) {
      // Every status line is followed by the table fill.
      ASSERT_LT(i + 1, lines.size());
      // Starts at -1 so that a line that fails to parse also fails the range check below.
      int fill = -1;
      EXPECT_EQ(std::sscanf(lines[i + 1].c_str(), "info hashfull %d", &fill), 1) << lines[i + 1];
      EXPECT_GE(fill, 0);
      EXPECT_LE(fill, 1000);
      EXPECT_GT(nodes, 0u);
      EXPECT_GT(nps, 0);
      // The load is in thousandths of one processor, so this allows for 16 fully busy ones.
      EXPECT_LE(load, 1000.0 * 16);
      times.push_back(t);
    }
  }
  // Three whole seconds: a line after the first, second and third, and the
  // one that comes with the bestmove.
  ASSERT_GE(times.size(), 3u);
  // Three periodic lines and the final one make four; the bound leaves room for one more.
  EXPECT_LE(times.size(), 5u);
  // The last gap is left out, since the line that comes with the bestmove may follow the previous
  // one at once. With four times, only the gaps ending at 1 and 2 are checked. The bound is 999
  // rather than 1000 to allow for rounding in the printed milliseconds.
  for (size_t i = 1; i + 1 < times.size(); i++) EXPECT_GE(times[i] - times[i - 1], 999) << i;
}

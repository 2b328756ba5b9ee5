// The bench tool: its summary layout, a node count that is the same on every
// run whatever arrives on standard input, and one bestmove per position.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

struct BenchRun {
  int status = -1;
  std::string nodes;
  int bestmoves = 0;
  std::vector<std::string> lines;
};

// Runs "tarnwhistle bench DEPTH" to its end. input is written to its
// standard input first (the bench must not read it).
BenchRun run_bench(const std::string& depth, const std::string& input, bool close_input) {
  EngineProcess::Options options;
  options.args = {"bench", depth};
  EngineProcess engine(options);
  BenchRun run;
  if (!input.empty()) engine.send_raw(input);
  if (close_input) engine.close_input();
  while (auto line = engine.read_line(60000)) {
    run.lines.push_back(*line);
    if (line->rfind("bestmove", 0) == 0) run.bestmoves++;
    if (line->rfind("Nodes/second", 0) == 0) break;
  }
  run.status = engine.wait_exit(10000);
  return run;
}

TEST(Bench, SummaryLayoutAndSignatureRepeat) {
  BenchRun first = run_bench("4", "", true);
  BenchRun second = run_bench("4", "quit\nstop\ngo depth 1\n", false);
  for (const BenchRun* run : {&first, &second}) {
    ASSERT_EQ(run->status, 0);
    ASSERT_GE(run->lines.size(), 3u);
    size_t n = run->lines.size();
    EXPECT_TRUE(std::regex_match(run->lines[n - 3], std::regex("Total time \\(ms\\) : \\d+"))) << run->lines[n - 3];
    EXPECT_TRUE(std::regex_match(run->lines[n - 2], std::regex("Nodes searched  : [1-9]\\d*"))) << run->lines[n - 2];
    EXPECT_TRUE(std::regex_match(run->lines[n - 1], std::regex("Nodes/second    : \\d+"))) << run->lines[n - 1];
    EXPECT_GE(run->bestmoves, 40);
    EXPECT_LE(run->bestmoves, 50);
  }
  EXPECT_EQ(first.lines[first.lines.size() - 2], second.lines[second.lines.size() - 2])
      << "the node count is the engine's signature";
  EXPECT_EQ(first.bestmoves, second.bestmoves);
}

TEST(Bench, DeeperBenchSearchesMoreNodes) {
  BenchRun shallow = run_bench("3", "", true);
  BenchRun deeper = run_bench("5", "", true);
  ASSERT_GE(shallow.lines.size(), 2u);
  ASSERT_GE(deeper.lines.size(), 2u);
  auto nodes = [](const BenchRun& r) { return std::stoull(r.lines[r.lines.size() - 2].substr(18)); };
  EXPECT_LT(nodes(shallow), nodes(deeper));
}

}  // namespace

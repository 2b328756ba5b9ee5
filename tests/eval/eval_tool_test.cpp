// The eval command-line tool, run as the engine binary with arguments.
#include <string>
#include <vector>

#include "eval_fixture.h"

namespace {

// timeout_ms bounds the wait for each line: the speed measurement does a
// fixed four million evaluations, which a sanitized build on a busy
// two-core machine needs well over 20 s for.
std::vector<std::string> run_tool(const std::vector<std::string>& args, int timeout_ms = 20000) {
  EngineProcess::Options options;
  options.args = args;
  EngineProcess engine(options);
  std::vector<std::string> lines;
  if (!engine.started()) return lines;
  while (auto line = engine.read_line(timeout_ms)) lines.push_back(*line);
  engine.wait_exit(timeout_ms);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

}  // namespace

TEST(EvalTool, PrintsTheBreakdownAndTheScore) {
  auto lines = run_tool({"eval"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Evaluation: 20");
  EXPECT_TRUE(has_line(lines, "Position: " + std::string(START_FEN)));
  bool mobility = false;
  for (const std::string& l : lines) mobility |= l.rfind("Mobility", 0) == 0;
  EXPECT_TRUE(mobility);
}

TEST(EvalTool, ReadsAFenGivenAsSeparateWords) {
  auto lines = run_tool({"eval", "8/1P6/8/8/8/8/8/K6k", "b", "-", "-", "0", "1"});
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(has_line(lines, "Position: 8/1P6/8/8/8/8/8/K6k b - - 0 1"));
  EXPECT_EQ(lines.back().rfind("Evaluation: -", 0), 0u) << lines.back();
}

TEST(EvalTool, SpeedReportsColdAndWarmRates) {
  auto lines = run_tool({"eval", "--speed", "50"}, 120000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("Cold caches: ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("Warm caches: ", 0), 0u);
}

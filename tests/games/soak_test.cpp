// A short soak: whole games of the engine at a fast time control, refereed
// by tw_match, against itself on one thread and on four threads against
// stockfish at a fixed small depth. Every game must end by the rules, with
// no crash, illegal move, loss on time, hang or error output. The suite name
// GameSoak carries the label "slow", so the sanitizer run leaves it out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "games/games_support.h"
#include "support/test_support.h"

namespace {

const char* const STOCKFISH = "/usr/games/stockfish";

// The end of a game line: ": RESULT, ENDING, N plies", with an ending the
// rules of chess give.
bool ended_by_the_rules(const std::string& line) {
  static const char* const results[] = {"1-0", "0-1", "1/2-1/2"};
  static const char* const endings[] = {"checkmate",       "stalemate",             "threefold repetition",
                                        "fifty-move rule", "insufficient material", "ply cap"};
  for (const char* r : results)
    for (const char* e : endings) {
      std::string middle = std::string(": ") + r + ", " + e + ", ";
      size_t at = line.find(middle);
      if (at == std::string::npos) continue;
      std::string rest = line.substr(at + middle.size());
      size_t digits = rest.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && rest.substr(digits) == " plies") return true;
    }
  return false;
}

// Every game line names a result and an ending that the rules of chess give,
// never one of the faults.
void expect_games_ended_by_the_rules(const MatchRun& run, size_t games) {
  auto faults = match_faults(run.output);
  ASSERT_TRUE(faults.has_value()) << run.output;
  EXPECT_EQ(faults->total(), 0) << run.output;
  EXPECT_EQ(run.exit_status, 0) << run.output;
  auto lines = match_game_lines(run.output);
  EXPECT_EQ(lines.size(), games) << run.output;
  for (const auto& line : lines) EXPECT_TRUE(ended_by_the_rules(line)) << line;
}

int count_in_file(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  std::string all = s.str();
  int n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
  return n;
}

TEST(GameSoak, SelfPlayOneThread) {
  TempDir dir;
  std::string pgn = dir.path() + "/self.pgn";
  MatchRun run = run_match({"--engine1", TW_ENGINE_PATH, "--engine2", TW_ENGINE_PATH, "--games", "4", "--tc",
                            "1000+10", "--random-plies", "6", "--seed", "11", "--concurrency", "2", "--pgn", pgn});
  expect_games_ended_by_the_rules(run, 4);
  EXPECT_EQ(count_in_file(pgn, "[Result \""), 4);
}

TEST(GameSoak, FourThreadsAgainstStockfish) {
  if (access(STOCKFISH, X_OK) != 0) GTEST_SKIP() << STOCKFISH << " is not installed";
  MatchRun run = run_match({"--engine1", TW_ENGINE_PATH, "--option1", "Number of Threads=4", "--engine2", STOCKFISH,
                            "--depth2", "2", "--games", "2", "--tc", "1000+10", "--random-plies", "4", "--seed", "5"});
  expect_games_ended_by_the_rules(run, 2);
}

}  // namespace

// The bitbase options over the protocol, driving the engine binary the way a
// GUI does: the start-up line, the reload on each bitbase setoption, every
// kind of failed load, and an engine that keeps working after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "egbb/egbb_support.h"

namespace {

namespace fs = std::filesystem;

// Sends a bitbase setoption and returns the line the engine answers with.
std::string set_bitbase_option(EngineProcess& engine, const std::string& name, const std::string& value) {
  engine.send("setoption name " + name + " value " + value);
  auto line = engine.expect_line_starting("EgbbProbe ");
  return line ? *line : "(no answer)";
}

// The engine still answers and searches.
void expect_working(EngineProcess& engine, const char* fen = "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1") {
  engine.send("isready");
  ASSERT_TRUE(engine.expect_line_starting("readyok").has_value());
  engine.send(std::string("position fen ") + fen);
  engine.send("go depth 6");
  auto best = engine.expect_line_starting("bestmove ", 20000);
  ASSERT_TRUE(best.has_value());
  EXPECT_NE(*best, "bestmove 0000");
}

// The default "Bitbases Path", c:/egbb/, is a relative path here: started in
// a folder that holds c:/egbb/ with the library and tables, the engine loads
// them at start-up.
TEST(BitbaseProtocol, StartUpLoadsTheLibraryOfTheDefaultPath) {
  if (!gaviota_library_available()) GTEST_SKIP() << "libgaviotatb or /usr/share/gaviotatb is not installed";
  TempDir work;
  fs::create_directories(work.path() + "/c:/egbb");
  fs::create_symlink(gaviota_library_file(), work.path() + "/c:/egbb/egbbso64.so");
  fs::create_directory_symlink(std::string(GAVIOTA_TABLES) + "/gtb4", work.path() + "/c:/egbb/gtb4");
  EngineProcess::Options options;
  options.working_dir = work.path();
  EngineProcess engine(options);
  auto line = engine.expect_line_starting("EgbbProbe ", 10000);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "EgbbProbe IS Loaded!");
  expect_working(engine);
}

TEST(BitbaseProtocol, SetoptionLoadsDebiansTables) {
  if (!gaviota_library_available()) GTEST_SKIP() << "libgaviotatb or /usr/share/gaviotatb is not installed";
  auto folder = gaviota_folder();
  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  EXPECT_EQ(engine.lines_seen().back(), "EgbbProbe NOT Loaded!");
  EXPECT_EQ(set_bitbase_option(engine, "Bitbases Path", folder->path()), "EgbbProbe IS Loaded!");
  // The cache size reloads the library with the new cache.
  EXPECT_EQ(set_bitbase_option(engine, "Bitbases Cache Size", "32"), "EgbbProbe IS Loaded!");
  EXPECT_EQ(set_bitbase_option(engine, "bitbases path", folder->path()), "EgbbProbe IS Loaded!");
  expect_working(engine);
  // Four threads probing at once, in an ending where nearly every node is
  // in the tables.
  engine.send("setoption name Number of Threads value 4");
  engine.send("position fen 8/8/8/8/8/1k6/4P3/6K1 b - - 0 1");
  engine.send("go depth 14");
  ASSERT_TRUE(engine.expect_line_starting("bestmove ", 30000).has_value());
  expect_working(engine);
}

// Every failed load says "EgbbProbe NOT Loaded!" and leaves a working engine;
// a good load after them works again.
TEST(BitbaseProtocol, FailedLoadsLeaveAWorkingEngine) {
  TempDir scratch;
  const std::string text_dir = scratch.path() + "/text/";
  fs::create_directory(text_dir);
  std::ofstream(text_dir + "egbbso64.so") << "not a library\n";
  BitbaseFolder no_entries(TW_EGBB_NOENTRY);
  BitbaseFolder recorder(TW_EGBB_RECORDER);
  std::string long_path = scratch.path() + "/";
  while (long_path.size() < 300) long_path += "long-folder-name/";
  fs::create_directories(long_path);
  fs::create_symlink(TW_EGBB_RECORDER, long_path + "egbbso64.so");
  std::vector<std::string> failing = {"/nonexistent-folder/", text_dir, no_entries.path(), long_path, ""};
  // The real library in a folder without tables.
  std::unique_ptr<BitbaseFolder> no_tables;
  if (gaviota_library_available()) {
    no_tables = std::make_unique<BitbaseFolder>(gaviota_library_file());
    failing.push_back(no_tables->path());
  }

  EngineProcess engine;
  ASSERT_TRUE(engine.skip_banner());
  for (const std::string& path : failing) {
    EXPECT_EQ(set_bitbase_option(engine, "Bitbases Path", recorder.path()), "EgbbProbe IS Loaded!");
    EXPECT_EQ(set_bitbase_option(engine, "Bitbases Path", path), "EgbbProbe NOT Loaded!") << path;
    expect_working(engine);
  }
  EXPECT_EQ(set_bitbase_option(engine, "Bitbases Cache Size", "8"), "EgbbProbe NOT Loaded!");
  expect_working(engine);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(5000), 0);
  EXPECT_EQ(engine.stderr_text(), "");
}

}  // namespace

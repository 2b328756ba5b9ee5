// The engine's side of the bitbase interface, against a recording stand-in
// library: what the loader passes to load_egbb_5men, the piece codes and
// their order in each probe, what it makes of the answers, and every way a
// load can fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/geometry.h"
#include "egbb/egbb.h"
#include "egbb/egbb_support.h"

namespace {

using SetAnswerFn = void (*)(int, int);
using LoadPathFn = const char* (*)();
using LoadArgsFn = void (*)(int*, int*, int*);
using ProbeArgsFn = int (*)(int*);

class BitbaseInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    folder = std::make_unique<BitbaseFolder>(TW_EGBB_RECORDER);
    ASSERT_EQ(bitbase_load(folder->path().c_str(), 16 << 20), 1);
    // The loaded copy itself: its extra entry points read what it recorded.
    recorder = std::make_unique<LibraryEntries>(TW_EGBB_RECORDER);
    set_answer = reinterpret_cast<SetAnswerFn>(recorder->symbol("recorder_set_answer"));
    load_path = reinterpret_cast<LoadPathFn>(recorder->symbol("recorder_load_path"));
    load_args = reinterpret_cast<LoadArgsFn>(recorder->symbol("recorder_load_args"));
    probe_args = reinterpret_cast<ProbeArgsFn>(recorder->symbol("recorder_probe_args"));
    ASSERT_TRUE(set_answer && load_path && load_args && probe_args);
    set_answer(0, 1);
  }
  void TearDown() override {
    recorder.reset();
    bitbases_unload();
  }

  // The nine probe arguments for the position of fen.
  std::vector<int> probed(const char* fen, bool* found = nullptr, int* value = nullptr) {
    auto pos = test_position(fen);
    int v = 0;
    const bool f = bitbase_probe_position(*pos, v);
    if (found) *found = f;
    if (value) *value = v;
    int args[9];
    probe_args(args);
    return std::vector<int>(args, args + 9);
  }
  int probe_calls() {
    int args[9];
    return probe_args(args);
  }

  std::unique_ptr<BitbaseFolder> folder;
  std::unique_ptr<LibraryEntries> recorder;
  SetAnswerFn set_answer = nullptr;
  LoadPathFn load_path = nullptr;
  LoadArgsFn load_args = nullptr;
  ProbeArgsFn probe_args = nullptr;
};

// a1 = 0 .. h8 = 63.
int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

TEST_F(BitbaseInterface, LoadGetsTheOptionTextTheCacheBytesAndOne) {
  EXPECT_EQ(std::string(load_path()), folder->path());
  int cache = 0, options = 0, calls = 0;
  load_args(&cache, &options, &calls);
  EXPECT_EQ(cache, 16 << 20);
  EXPECT_EQ(options, 1);
  EXPECT_GE(calls, 1);
}

TEST_F(BitbaseInterface, PiecesGoInListOrderWithTheInterfaceCodes) {
  struct Row {
    const char* what;
    const char* fen;
    std::vector<int> args;
  };
  const std::vector<Row> rows = {
      // 3 men.
      {"K+Q v K, Black to move", "8/8/8/3k4/8/8/8/Q3K3 b - - 0 1",
       {1, sq("e1"), sq("d5"), 2, sq("a1"), 0, 0, 0, 0}},
      {"K v K+N", "8/8/8/3k4/8/5n2/8/4K3 w - - 0 1", {0, sq("e1"), sq("d5"), 11, sq("f3"), 0, 0, 0, 0}},
      {"K+P v K", "8/8/8/3k4/8/8/4P3/4K3 w - - 0 1", {0, sq("e1"), sq("d5"), 6, sq("e2"), 0, 0, 0, 0}},
      {"K v K+P", "8/3p4/8/3k4/8/8/8/4K3 b - - 0 1", {1, sq("e1"), sq("d5"), 12, sq("d7"), 0, 0, 0, 0}},
      // 4 men: the rook (3) before the pawn (6), the third pair empty.
      {"K+R+P v K", "8/8/8/3k4/8/8/4P3/R3K3 w - - 0 1",
       {0, sq("e1"), sq("d5"), 3, sq("a1"), 6, sq("e2"), 0, 0}},
      {"K+B v K+N", "8/8/6n1/3k4/8/8/8/2B1K3 b - - 0 1",
       {1, sq("e1"), sq("d5"), 4, sq("c1"), 11, sq("g6"), 0, 0}},
      {"K+P v K+Q", "q7/8/8/3k4/8/8/4P3/4K3 w - - 0 1",
       {0, sq("e1"), sq("d5"), 6, sq("e2"), 8, sq("a8"), 0, 0}},
      // 5 men: White's pieces (queen before knight), White's pawns, then
      // Black's pieces and pawns.
      {"K+N+Q v K+R", "7r/8/8/3k4/8/8/7Q/1N2K3 w - - 0 1",
       {0, sq("e1"), sq("d5"), 2, sq("h2"), 5, sq("b1"), 9, sq("h8")}},
      {"K+P v K+B+P", "8/6p1/8/3k4/5b2/8/2P5/4K3 b - - 0 1",
       {1, sq("e1"), sq("d5"), 6, sq("c2"), 10, sq("f4"), 12, sq("g7")}},
      {"K v K+R+R", "r6r/8/8/3k4/8/8/8/4K3 w - - 0 1",
       {0, sq("e1"), sq("d5"), 9, sq("a8"), 9, sq("h8"), 0, 0}},
      {"K+R+B+N v K", "8/8/8/3k4/8/8/8/RB2K1N1 w - - 0 1",
       {0, sq("e1"), sq("d5"), 3, sq("a1"), 4, sq("b1"), 5, sq("g1")}},
  };
  for (const Row& r : rows) EXPECT_EQ(probed(r.fen), r.args) << r.what;
}

TEST_F(BitbaseInterface, AnswersAreFoundUnlessNotFound) {
  struct Row {
    int answer;
    bool found;
  };
  for (Row r : {Row{0, true}, Row{-7, true}, Row{9990, true}, Row{BITBASE_NOT_FOUND, false}}) {
    set_answer(r.answer, 1);
    bool found = false;
    int value = 12345;
    probed("8/8/8/3k4/8/8/8/Q3K3 b - - 0 1", &found, &value);
    EXPECT_EQ(found, r.found) << r.answer;
    EXPECT_EQ(value, r.answer);
  }
  // Never asked for: six men; an en-passant capture or a castle the
  // interface cannot express.
  for (const char* fen : {"8/8/8/3k4/8/8/8/QRB1K1N1 w - - 0 1", "8/8/8/3k4/3pP3/8/8/4K3 b - e3 0 1",
                          "8/8/8/3k4/8/8/8/4K2R w K - 0 1"}) {
    const int before = probe_calls();
    auto pos = test_position(fen);
    int value = 0;
    EXPECT_FALSE(bitbase_probe_position(*pos, value)) << fen;
    EXPECT_EQ(probe_calls(), before) << fen;
  }
}

// A failed load leaves the engine without a library: the probe answers
// "not found" without asking anyone.
TEST_F(BitbaseInterface, FailedLoadsLeaveNoLibrary) {
  namespace fs = std::filesystem;
  TempDir scratch;
  // Not a library: a text file under the library's name.
  const std::string text_dir = scratch.path() + "/text/";
  fs::create_directory(text_dir);
  std::ofstream(text_dir + "egbbso64.so") << "not a library\n";
  BitbaseFolder no_entries(TW_EGBB_NOENTRY);
  BitbaseFolder no_library("");
  // A path too long for the 256-byte name buffer, the library inside it.
  std::string long_path = scratch.path() + "/";
  while (long_path.size() < 300) long_path += "long-folder-name/";
  fs::create_directories(long_path);
  fs::create_symlink(TW_EGBB_RECORDER, long_path + "egbbso64.so");

  const std::vector<std::string> failing = {
      "/nonexistent-folder/", no_library.path(), text_dir, no_entries.path(), long_path,
      folder->dir(),  // no separator at the end: "<dir>egbbso64.so" is no file
  };
  for (const std::string& path : failing) {
    EXPECT_EQ(bitbase_load(folder->path().c_str(), 1 << 20), 1);
    EXPECT_EQ(bitbase_load(path.c_str(), 1 << 20), 0) << path;
    const int before = probe_calls();
    auto pos = test_position("8/8/8/3k4/8/8/8/Q3K3 b - - 0 1");
    int value = 0;
    EXPECT_FALSE(bitbase_probe_position(*pos, value)) << path;
    EXPECT_EQ(probe_calls(), before);
  }
  // The library found no bitbase files.
  set_answer(0, 0);
  EXPECT_EQ(bitbase_load(folder->path().c_str(), 1 << 20), 0);
}

// The whole name, terminator included, must fit in 256 bytes: a path that
// just fits loads, one byte more does not.
TEST_F(BitbaseInterface, NameBufferHoldsTwoHundredFiftySixBytes) {
  namespace fs = std::filesystem;
  TempDir scratch;
  const size_t name = std::strlen("egbbso64.so");
  for (size_t extra : {0, 1}) {
    const std::string base = scratch.path() + "/" + std::to_string(extra) + "/";
    const size_t want = BITBASE_NAME_SIZE - 1 - name + extra;  // the path length that fills the buffer
    ASSERT_LT(base.size() + 1, want);
    const std::string path = base + std::string(want - base.size() - 1, 'x') + "/";
    ASSERT_EQ(path.size(), want);
    fs::create_directories(path);
    fs::create_symlink(TW_EGBB_RECORDER, path + "egbbso64.so");
    EXPECT_EQ(bitbase_load(path.c_str(), 1 << 20), extra == 0 ? 1 : 0) << path.size();
  }
}

}  // namespace

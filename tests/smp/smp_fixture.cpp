/*
 * Gives search tests a known global state and a way to read what the engine prints. The capture
 * swaps descriptor 1 for a temporary file and swaps it back on the first request for the text. The
 * fixture resets the shared search globals to one thread on the start position before a test and
 * restores the thread count afterwards.
 */
#include "smp/smp_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board/move.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/state.h"
#include "support/test_support.h"

StdoutCapture::StdoutCapture() {
  // Text still buffered from before must go to the old output, or it would land in the capture.
  std::fflush(stdout);
  char path[] = "/tmp/tarnwhistle-capture-XXXXXX";
  file_fd_ = mkstemp(path);
  // The open descriptor keeps the unlinked file usable, so nothing is left behind even after a
  // crash.
  if (file_fd_ >= 0) unlink(path);
  saved_fd_ = dup(1);
  if (file_fd_ >= 0) dup2(file_fd_, 1);
}

StdoutCapture::~StdoutCapture() { text(); }

std::string StdoutCapture::text() {
  if (done_) return text_;
  done_ = true;
  // Buffered output has to reach the file before descriptor 1 is switched back.
  std::fflush(stdout);
  if (saved_fd_ >= 0) {
    dup2(saved_fd_, 1);
    close(saved_fd_);
  }
  if (file_fd_ >= 0) {
    lseek(file_fd_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(file_fd_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    close(file_fd_);
  }
  return text_;
}

std::vector<std::string> StdoutCapture::lines() {
  std::vector<std::string> out;
  std::string t = text();
  size_t start = 0;
  while (start < t.size()) {
    size_t end = t.find('\n', start);
    if (end == std::string::npos) end = t.size();
    out.push_back(t.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void SmpTest::SetUp() {
  test_init_tables();
  // Defaults are set once per process, so an option changed by a test keeps its value for later
  // ones.
  static bool options_ready = false;
  if (!options_ready) {
    option_init_defaults();
    options_ready = true;
  }
  saved_thread_count_ = thread_count;
  thread_count = 1;
  uci_debug = false;
  last_best_was_mate = false;
  set_root(START_FEN);
  search_limits_clear();
  search_clear();
  // search_clear resets only the rows of the threads in use; tests that
  // raise thread_count afterwards must not see rows left by earlier searches.
  for (int t = 0; t < MAX_THREADS; t++) {
    for (int d = 0; d < MAX_DEPTH; d++) {
      thread_best[t][d].move = MOVE_NONE;
      thread_best[t][d].value = VALUE_NONE;
      thread_best[t][d].bound = BOUND_NONE;
      thread_best[t][d].pv[0] = MOVE_NONE;
    }
  }
  multipv_last = 0;
  main_phase = false;
}

void SmpTest::TearDown() {
  thread_count = saved_thread_count_;
  main_phase = false;
}

void SmpTest::set_root(const char* fen) {
  board_from_fen(root_position, fen);
  from_startpos = false;
  game_move_count = 0;
}

Move SmpTest::root_move(const char* text) { return move_of(root_position, text); }

Move SmpTest::move_of(const Position& pos, const char* text) { return move_from_text(pos, text); }

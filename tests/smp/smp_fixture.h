// Shared set-up of the search-control unit tests: static tables, option
// defaults, clean search records, and a capture of standard output for the
// functions that report through protocol lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"

// Redirects standard output (file descriptor 1) into a temporary file until
// text() is called.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  // Everything written since the capture began; ends the capture.
  std::string text();
  // The lines of text().
  std::vector<std::string> lines();

 private:
  int saved_fd_ = -1;
  int file_fd_ = -1;
  bool done_ = false;
  std::string text_;
};

class SmpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // root_position from a FEN, as a position command from that FEN would.
  void set_root(const char* fen);
  // A move of root_position from its UCI text (MOVE_NONE when it does not decode).
  Move root_move(const char* text);
  // A move of pos from its UCI text.
  static Move move_of(const Position& pos, const char* text);
  int saved_thread_count_ = 1;
};

// Shared helpers of the board tests: positions from FEN, move lookup by text,
// the stderr capture of a call, and random legal play-outs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support/test_support.h"

// Positions are large (the key stack); keep them off the test's stack.
inline std::unique_ptr<Position> make_position(const char* fen) { return test_position(fen); }

inline std::string move_text(Move m) { return test_move_text(m); }

inline std::vector<std::string> move_texts(const MoveList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; i++) out.push_back(move_text(list.moves[i]));
  return out;
}

// The legal move with this text, or MOVE_NONE.
inline Move find_legal(Position& pos, const std::string& text) {
  MoveList list;
  gen_legal(list, pos);
  for (int i = 0; i < list.count; i++)
    if (move_text(list.moves[i]) == text) return list.moves[i];
  return MOVE_NONE;
}

// Runs f with the error stream redirected and returns what was written.
template <class F>
std::string capture_stderr(F f) {
  std::fflush(stderr);
  char name[] = "/tmp/tw_stderr_XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(2);
  dup2(fd, 2);
  f();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  FILE* in = std::fopen(name, "r");
  for (int c; (c = std::fgetc(in)) != EOF;) out += static_cast<char>(c);
  std::fclose(in);
  close(fd);
  unlink(name);
  return out;
}

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Shared set-up of the evaluation tests: static tables, default options,
// weights and one thread's caches, plus small helpers to build positions
// from FEN text (the position record is large, so it lives on the heap).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/weights.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "support/test_support.h"

// Default options and freshly built weights and caches for thread 0.
inline void eval_test_setup() {
  test_init_tables();
  option_init_defaults();
  thread_count = 1;
  eval_thread_caches_build();
  eval_tables_build();
}

// Sets one option and recomputes what depends on it, as setoption does.
inline void eval_test_set_option(const char* name, const char* value) {
  option_set(name, value);
  eval_options_changed();
}

inline std::unique_ptr<Position> position_from(const std::string& fen) { return test_position(fen.c_str()); }

inline int eval_full(Position& pos) { return eval_position(pos, -VALUE_INFINITE, VALUE_INFINITE, 0); }

inline EvalTrace trace_full(Position& pos) {
  EvalTrace t;
  eval_position_trace(pos, -VALUE_INFINITE, VALUE_INFINITE, 0, t);
  return t;
}

inline EvalTrace trace_of(const std::string& fen) {
  auto pos = position_from(fen);
  return trace_full(*pos);
}

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_setup(); }
  void TearDown() override { eval_test_setup(); }  // later tests see the defaults again
};

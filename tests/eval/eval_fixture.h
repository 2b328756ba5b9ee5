// Shared set-up of the evaluation tests: static tables, default options,
// weights and one thread's caches, plus small helpers to build positions
// from FEN text (the position record is large, so it lives on the heap).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "eval/eval_tool.h"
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

// Seeds of the random play-outs: the eval tool's seed positions, then a
// pawn ending with a king in the corner and a pawnless one with castling.
inline std::vector<const char*> random_playout_seeds() {
  std::vector<const char*> seeds(EVAL_SEED_FENS, EVAL_SEED_FENS + EVAL_SEED_COUNT);
  seeds.push_back("4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - - 0 1");
  seeds.push_back("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  return seeds;
}

// Runs seeded random games from each seed and calls check(pos, fen) on every
// position reached; returns how many there were.
template <typename Check>
int for_random_positions(int games_per_seed, Check check) {
  std::mt19937 rng(20240601);
  auto pos = std::make_unique<Position>();
  int count = 0;
  char fen[128];
  for (const char* seed : random_playout_seeds()) {
    for (int g = 0; g < games_per_seed; g++) {
      board_from_fen(*pos, seed);
      for (int ply = 0; ply < 160; ply++) {
        MoveList list;
        gen_legal(list, *pos);
        if (list.count == 0) break;
        UndoRecord undo;
        board_make_move(*pos, list.moves[rng() % list.count], undo);
        board_to_fen(*pos, fen, sizeof fen);
        check(*pos, std::string(fen));
        count++;
      }
    }
  }
  return count;
}

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_setup(); }
  void TearDown() override { eval_test_setup(); }  // later tests see the defaults again
};

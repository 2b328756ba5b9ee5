// A small stand-in for the search driver, so the full-width and quiescence
// searches can be tested from a root position: it resets the search records,
// the thread's move-ordering tables and parameters and the transposition
// table the way a search does, then calls full_search from height 0 with a
// full window on thread 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/params.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/options.h"
#include "shell/poll.h"
#include "shell/resources.h"
#include "smp/state.h"
#include "support/test_support.h"

struct RootResult {
  int value;
  std::vector<std::string> pv;
  uint64_t nodes;
};

class SearchFixture : public ::testing::Test {
 public:
  static std::string move_text(Move m) { return test_move_text(m); }

 protected:
  static void SetUpTestSuite() {
    test_init_tables();
    option_init_defaults();
    thread_count = 1;
    engine_init();
    if (trans.entries == nullptr) trans_alloc(16);
    // The test's standard input is not a front end: the poll must not read
    // it (its end would end the process).
    search_poll_read_input(false);
  }

  void SetUp() override {
    option_init_defaults();
    thread_count = 1;
    search_clear();
    trans_clear();
  }

  // Loads fen into thread 0's position and prepares the thread's records for
  // a search of the given iteration depth, as the driver does.
  Position& prepare(const char* fen, int depth) {
    Position& pos = thread_states[0].position;
    board_from_fen(pos, fen);
    sort_reset_thread(0);
    search_params_load(pos, 0);
    thread_states[0].depth = depth;
    int limit = (2 * depth + 1) / 3;
    thread_states[0].bitbase_height_limit = limit > depth - 4 ? limit : depth - 4;
    root_full_window[0] = true;
    // A single-reply PV node leaves the capture flag of its child's height
    // as an earlier line set it; starting every search from clear records
    // keeps a test independent of the searches before it.
    ply_records[0] = PlyRecord{};
    return pos;
  }

  // Iterative deepening from depth 1 to depth with a full window; the
  // table carries the results from one depth to the next.
  RootResult search_to(const char* fen, int depth) {
    RootResult r{0, {}, 0};
    for (int d = 1; d <= depth; d++) r = search_once(fen, d);
    return r;
  }

  // One full-width search of the root at depth, window (alpha, beta).
  RootResult search_once(const char* fen, int depth, int alpha = -VALUE_MATE, int beta = VALUE_MATE,
                         int node_type = NODE_PV) {
    Position& pos = prepare(fen, depth);
    const uint64_t before = thread_states[0].nodes.load();
    Move pv[PV_MAX];
    RootResult r;
    r.value = full_search(pos, alpha, beta, depth, 0, node_type, pv, 0);
    r.nodes = thread_states[0].nodes.load() - before;
    for (int i = 0; pv[i] != MOVE_NONE; i++) r.pv.push_back(move_text(pv[i]));
    return r;
  }
};

// Exhaustive check of forced mates, independent of the search: can the side
// to move force mate within n of its moves?
bool brute_force_mate_in(Position& pos, int n);
// The side to move's moves after which it mates in exactly n moves at best.
std::vector<std::string> brute_force_mating_moves(Position& pos, int n);

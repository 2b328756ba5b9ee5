// The bench: a fixed list of positions searched to a fixed depth on one
// thread with the default options and a fresh transposition table for each
// position. Its total node count is the engine's signature: at a fixed depth
// on one thread nothing in the search depends on the clock, so the count is
// the same on every run and machine, and it changes exactly when the search
// or the evaluation changes behaviour.
#pragma once

#include <cstdint>

constexpr int BENCH_DEFAULT_DEPTH = 10;

// The positions, as FEN texts; BENCH_POSITION_COUNT of them.
extern const char* const BENCH_POSITIONS[];
extern const int BENCH_POSITION_COUNT;

struct BenchResult {
  uint64_t nodes;
  uint64_t time_ms;
};

// Sets up the engine for a one-thread search with the default options
// (tables, option defaults, resources), searches every bench position to
// depth and returns the node total and the time taken. The search's own
// info and bestmove lines go to standard output as usual. The bench runs
// without bitbases unless bitbase_path names a folder to load them from
// (the signature is the count without them).
BenchResult bench_run(int depth, const char* bitbase_path = nullptr);
// bench_run, then the summary lines "Total time (ms) : T",
// "Nodes searched  : N" and "Nodes/second    : X".
int bench_main(int depth, const char* bitbase_path = nullptr);

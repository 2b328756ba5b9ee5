// Search counters for measuring how threads share the transposition table.
//
// Built only with -DTW_STATS=ON (CMake option TW_STATS); in every other build
// the macros below expand to nothing and the search is untouched. A stats
// build records, per thread, the table probes, the hits, the hits on entries
// another thread wrote last ("foreign" hits: work of one thread that another
// reuses), and the cut-offs the table gave, split the same way. The writer
// of each entry is kept in a side array of one byte per entry, so the entry
// layout stays as it is. At the end of its search every thread prints one
// line "stats thread T depth D ..." on standard error.
#pragma once

#include <cstdint>

#include "board/types.h"

#ifdef TW_STATS

struct SearchStats {
  uint64_t probes;
  uint64_t hits;
  uint64_t foreign_hits;
  uint64_t cutoffs;
  uint64_t foreign_cutoffs;
  bool last_hit_foreign;
};

// The thread a counter belongs to: set when a thread starts its search.
extern thread_local int stats_thread;
extern SearchStats search_stats[MAX_THREADS];

// Allocates (or resizes) the writer array for a table of `entries` entries.
void stats_table_resize(uint32_t entries);
// Records that the calling thread wrote entry `index`.
void stats_table_written(uint32_t index);
// Counts a probe; `index` is the entry found, or negative when none was.
void stats_table_probed(int64_t index);
void stats_cutoff();
void stats_reset(ThreadId thread);
void stats_print(ThreadId thread, int depth);

#define TW_STATS_DO(...) __VA_ARGS__
#else
#define TW_STATS_DO(...)
#endif

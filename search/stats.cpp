/*
 * Each store tags its entry with the calling thread's number, and a later probe compares that tag
 * with its own thread. The verdict stays in last_hit_foreign until the next probe, so stats_cutoff
 * must follow the probe it credits. stats_reset has to run on the searching thread itself, because
 * it sets that thread's own stats_thread.
 */
#include "search/stats.h"

#ifdef TW_STATS

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

thread_local int stats_thread = 0;
SearchStats search_stats[MAX_THREADS];

namespace {
// The thread that wrote each entry last; racy by nature, which is fine for
// counting (bytes, so no torn values).
uint8_t* writers = nullptr;
uint32_t writer_count = 0;
}  // namespace

void stats_table_resize(uint32_t entries) {
  std::free(writers);
  writers = static_cast<uint8_t*>(std::calloc(entries, 1));
  // After a failed allocation the count is 0, so the index checks keep the null array untouched.
  writer_count = writers ? entries : 0;
}

void stats_table_written(uint32_t index) {
  if (index < writer_count) writers[index] = static_cast<uint8_t>(stats_thread);
}

// A paired position found by trans_probe calls this twice, adding two probes and two hits.
void stats_table_probed(int64_t index) {
  SearchStats& s = search_stats[stats_thread];
  s.probes++;
  // Cleared before the miss returns, so an earlier foreign hit cannot colour a later cut-off.
  s.last_hit_foreign = false;
  if (index < 0) return;
  s.hits++;
  if (static_cast<uint64_t>(index) < writer_count && writers[index] != stats_thread) {
    s.foreign_hits++;
    s.last_hit_foreign = true;
  }
}

void stats_cutoff() {
  SearchStats& s = search_stats[stats_thread];
  s.cutoffs++;
  if (s.last_hit_foreign) s.foreign_cutoffs++;
}

void stats_reset(ThreadId thread) {
  stats_thread = thread;
  search_stats[thread] = SearchStats{};
}

void stats_print(ThreadId thread, int depth) {
  const SearchStats& s = search_stats[thread];
  // An empty denominator gives 0.0; 50 of 200 gives 25.0.
  auto pct = [](uint64_t a, uint64_t b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; };
  std::fprintf(stderr,
               "stats thread %d depth %d probes %" PRIu64 " hits %" PRIu64 " (%.1f%%) foreign %" PRIu64
               " (%.1f%% of hits) cutoffs %" PRIu64 " foreign-cutoffs %" PRIu64 " (%.1f%%)\n",
               thread, depth, s.probes, s.hits, pct(s.hits, s.probes), s.foreign_hits, pct(s.foreign_hits, s.hits),
               s.cutoffs, s.foreign_cutoffs, pct(s.foreign_cutoffs, s.cutoffs));
}

#endif

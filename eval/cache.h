// Per-thread evaluation caches.
//
// The material and pawn records depend only on a small part of the position
// (the piece counts, the pawns), so each search thread keeps its own table of
// them, indexed by the low 32 bits of the matching key and checked by the high
// 32 bits. One table per thread means no locking and no torn records; the
// price is that threads do not share each other's results, which is cheap
// because the tables are small and refill within a few thousand nodes.
//
// A table that could not be allocated stays empty (table == nullptr): the
// evaluation then computes every record afresh, slower but correct.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "shell/output.h"

struct Position;

template <typename Entry>
struct EvalCache {
  Entry* table;  // size entries, or nullptr before allocation / after a failure
  int size;
  int mask;      // size - 1
};

template <typename Entry>
void cache_free(EvalCache<Entry>& cache) {
  std::free(cache.table);
  cache.table = nullptr;
  cache.size = 0;
  cache.mask = 0;
}

// A zeroed table of size (a power of two) records. When the memory cannot be
// had the failure is reported and the table stays empty.
template <typename Entry>
void cache_alloc(EvalCache<Entry>& cache, int size) {
  cache_free(cache);
  void* mem = my_malloc(sizeof(Entry) * size);
  if (mem == nullptr) return;
  std::memset(mem, 0, sizeof(Entry) * size);
  cache.table = static_cast<Entry*>(mem);
  cache.size = size;
  cache.mask = size - 1;
}

// Every record back to all-zero bytes (no lock matches a zero key half).
template <typename Entry>
void cache_clear(EvalCache<Entry>& cache) {
  if (cache.table != nullptr) std::memset(static_cast<void*>(cache.table), 0, sizeof(Entry) * cache.size);
}

// The record of key: from the table when its lock matches, else computed,
// stored (always replacing) and returned.
template <typename Entry, void (*Compute)(Entry&, const Position&)>
inline void cache_probe(EvalCache<Entry>& cache, HashKey key, Entry& info, const Position& pos) {
  uint32_t lock = static_cast<uint32_t>(key >> 32);
  if (cache.table == nullptr) {
    Compute(info, pos);
    info.lock = lock;
    return;
  }
  Entry& slot = cache.table[static_cast<uint32_t>(key) & static_cast<uint32_t>(cache.mask)];
  if (slot.lock == lock) {
    info = slot;
    return;
  }
  Compute(info, pos);
  info.lock = lock;
  slot = info;
}

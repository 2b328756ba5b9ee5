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

#include "board/types.h"

template <typename Entry>
struct EvalCache {
  Entry* table;  // size entries, or nullptr before allocation / after a failure
  int size;
  int mask;      // size - 1
};

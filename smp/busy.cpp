#include "smp/busy.h"

#include <atomic>

namespace {

constexpr int BUSY_BITS = 15;
constexpr uint32_t BUSY_SIZE = 1u << BUSY_BITS;

std::atomic<uint64_t> busy_table[BUSY_SIZE];

// The node key and the move, mixed so that the moves of one node spread
// over the table; never 0 (the free word).
inline uint64_t busy_word(HashKey key, Move m) {
  uint64_t w = key ^ (static_cast<uint64_t>(m) * 0x9E3779B97F4A7C15ULL);
  return w == 0 ? 1 : w;
}

inline std::atomic<uint64_t>& busy_slot(uint64_t word) {
  return busy_table[static_cast<uint32_t>(word >> (64 - BUSY_BITS))];
}

}  // namespace

bool busy_is_marked(HashKey key, Move m) {
  const uint64_t w = busy_word(key, m);
  return busy_slot(w).load(std::memory_order_relaxed) == w;
}

uint64_t busy_mark(HashKey key, Move m) {
  const uint64_t w = busy_word(key, m);
  busy_slot(w).store(w, std::memory_order_relaxed);
  return w;
}

void busy_unmark(uint64_t word) {
  std::atomic<uint64_t>& slot = busy_slot(word);
  uint64_t expected = word;
  slot.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}

void busy_clear() {
  for (auto& slot : busy_table) slot.store(0, std::memory_order_relaxed);
}

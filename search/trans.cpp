#include "search/trans.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/memory.h"
#include "search/stats.h"
#include "shell/output.h"

TransTable trans;

// When not even the smallest regular table can be allocated the engine keeps
// searching with this one, so a probe never meets a null table.
constexpr uint32_t TRANS_FALLBACK_POWER = 1024;
alignas(64) static TransEntry trans_fallback_entries[TRANS_FALLBACK_POWER + TRANS_CLUSTER - 1];
static uint8_t trans_fallback_written[TRANS_FALLBACK_POWER / TRANS_MAP_SPAN + 8];

// Halving the request stops here; below it the built-in table takes over.
constexpr int TRANS_SMALLEST_MB = 1;

constexpr uint64_t MEGABYTE = 1ULL << 20;

// ---- data word ----
// bits 0-15 move, 16-23 depth, 24-27 bound bits, 28-31 date, 32-47 value,
// 48-63 hits: bytes 8..15 of the entry in the order of its layout.

TransData trans_unpack(uint64_t data) {
  TransData d;
  d.move = static_cast<Move>(data & 0xFFFF);
  d.depth = static_cast<int>((data >> 16) & 0xFF);
  d.bounds = static_cast<int>((data >> 24) & 0x3);
  d.date = static_cast<int>((data >> 28) & 0xF);
  d.value = static_cast<int16_t>(static_cast<uint16_t>((data >> 32) & 0xFFFF));
  d.hits = static_cast<int>((data >> 48) & 0xFFFF);
  d.paired = ((data >> 26) & 1) != 0;
  return d;
}

uint64_t trans_pack(const TransData& d) {
  return static_cast<uint64_t>(d.move) | (static_cast<uint64_t>(d.depth & 0xFF) << 16) |
         (static_cast<uint64_t>(d.bounds & 0x3) << 24) | (static_cast<uint64_t>(d.paired ? 1 : 0) << 26) |
         (static_cast<uint64_t>(d.date & 0xF) << 28) |
         (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(d.value))) << 32) |
         (static_cast<uint64_t>(d.hits & 0xFFFF) << 48);
}


// The probe and store read and rewrite the fields of a data word in place:
// the same bits trans_unpack and trans_pack would give, without taking the
// whole word apart for the one or two fields that change. (Bit 27 is never
// set, so keeping it is the same as clearing it.)
constexpr uint64_t TRANS_PAIRED_BIT = uint64_t{1} << 26;
constexpr int TRANS_DATE_SHIFT = 28;
constexpr int TRANS_HITS_SHIFT = 48;
// Everything but the date and the hits.
constexpr uint64_t TRANS_KEEP_ON_REFRESH = ~((uint64_t{0xF} << TRANS_DATE_SHIFT) | (uint64_t{0xFFFF} << TRANS_HITS_SHIFT));
// The date, the hits and the pairing mark: what a new result for the same
// position keeps.
constexpr uint64_t TRANS_KEEP_ON_REWRITE = ~uint64_t{0xFFFFFFFFFFFF} | (uint64_t{0xF} << TRANS_DATE_SHIFT) | TRANS_PAIRED_BIT;

static inline Move trans_word_move(uint64_t data) { return static_cast<Move>(data & 0xFFFF); }
static inline int trans_word_depth(uint64_t data) { return static_cast<int>((data >> 16) & 0xFF); }
static inline int trans_word_bounds(uint64_t data) { return static_cast<int>((data >> 24) & 0x3); }
static inline int trans_word_date(uint64_t data) { return static_cast<int>((data >> TRANS_DATE_SHIFT) & 0xF); }
static inline int trans_word_value(uint64_t data) {
  return static_cast<int16_t>(static_cast<uint16_t>((data >> 32) & 0xFFFF));
}
static inline int trans_word_hits(uint64_t data) { return static_cast<int>(data >> TRANS_HITS_SHIFT); }
// Move, depth (0..255), bounds and value (stored form, 16 bits): the result
// part of a data word.
static inline uint64_t trans_word_result(Move move, int depth, int bounds, int value) {
  return static_cast<uint64_t>(move) | (static_cast<uint64_t>(depth & 0xFF) << 16) |
         (static_cast<uint64_t>(bounds & 0x3) << 24) |
         (static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(value))) << 32);
}
// The word with the current date and the given hits count.
static inline uint64_t trans_word_dated(uint64_t data, int hits) {
  return (data & TRANS_KEEP_ON_REFRESH) | (static_cast<uint64_t>(trans.date & 0xF) << TRANS_DATE_SHIFT) |
         (static_cast<uint64_t>(hits & 0xFFFF) << TRANS_HITS_SHIFT);
}

// Bytes of the map of written entries of a table of size entries: one per
// span (the last one holds only the spare entries), rounded up to whole
// 64-bit words; the padding is never marked.
static inline uint32_t trans_map_bytes(uint32_t size) { return ((size + TRANS_MAP_SPAN - 1) / TRANS_MAP_SPAN + 7) & ~7u; }

// ---- sizes and storage ----

uint32_t trans_entries_for(int megabytes) {
  if (megabytes < TRANS_MIN_MB) megabytes = TRANS_MIN_MB;
  if (megabytes > TRANS_MAX_MB) megabytes = TRANS_MAX_MB;
  uint64_t power = 1;
  while (power * 2 <= static_cast<uint64_t>(megabytes)) power *= 2;
  uint64_t entries = power * MEGABYTE / sizeof(TransEntry);
  return static_cast<uint32_t>(entries + TRANS_CLUSTER - 1);
}

static void trans_clear_all();

static void trans_set_ages() {
  for (int d = 0; d < TRANS_DATES; d++) trans.age[d] = (trans.date - d + TRANS_DATES) % TRANS_DATES;
}

void trans_init() {
  trans_free();  // nothing at start-up; a table set up before is released
  trans.date = 0;
  trans_set_ages();
  trans.used.store(0, std::memory_order_relaxed);
}

void trans_free() {
  std::free(trans.block);
  trans.block = nullptr;
  trans.entries = nullptr;
  trans.written = nullptr;
  trans.fallback = false;
  trans.size = 0;
  trans.mask = 0;
}

void trans_alloc(int megabytes) {
  trans_free();
  if (megabytes < TRANS_MIN_MB) megabytes = TRANS_MIN_MB;
  if (megabytes > TRANS_MAX_MB) megabytes = TRANS_MAX_MB;
  for (int mb = megabytes; mb >= TRANS_SMALLEST_MB; mb /= 2) {
    // Below the regular minimum the size is computed here, not clamped up.
    uint64_t power = 1;
    while (power * 2 <= static_cast<uint64_t>(mb)) power *= 2;
    uint64_t count = power * MEGABYTE / sizeof(TransEntry);
    // Spare bytes let the entries start on a large-page boundary (and so on
    // a cache-line boundary), so the system can back the table with large
    // pages and its first clear does not fault in every 4 KB page.
    // The map of written entries follows the entries on the same large
    // pages (each table store also writes the map, so its pages are as hot
    // as the table's).
    size_t bytes = (count + TRANS_CLUSTER - 1) * sizeof(TransEntry);
    size_t map_bytes = trans_map_bytes(static_cast<uint32_t>(count + TRANS_CLUSTER - 1));
    size_t large_bytes = (bytes + map_bytes + PLATFORM_LARGE_PAGE - 1) & ~(PLATFORM_LARGE_PAGE - 1);
    void* block = my_malloc(large_bytes + PLATFORM_LARGE_PAGE);
    if (block != nullptr) {
      uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + PLATFORM_LARGE_PAGE - 1) &
                          ~static_cast<uintptr_t>(PLATFORM_LARGE_PAGE - 1);
      platform_advise_large_pages(reinterpret_cast<void*>(aligned), large_bytes);
      trans.block = block;
      trans.entries = reinterpret_cast<TransEntry*>(aligned);
      trans.written = reinterpret_cast<uint8_t*>(aligned + bytes);
      trans.size = static_cast<uint32_t>(count + TRANS_CLUSTER - 1);
      trans.mask = static_cast<uint32_t>(count - 1);
      if (mb != megabytes) print_error("trans_alloc(): using a table of %d MB\n", static_cast<int>(power));
      TW_STATS_DO(stats_table_resize(trans.size));
      trans_clear_all();
      return;
    }
    print_error("trans_alloc(): cannot allocate a table of %d MB\n", static_cast<int>(power));
  }
  print_error("trans_alloc(): using the built-in table of %d KB\n",
              static_cast<int>(TRANS_FALLBACK_POWER * sizeof(TransEntry) / 1024));
  trans.entries = trans_fallback_entries;
  trans.written = trans_fallback_written;
  trans.fallback = true;
  trans.size = TRANS_FALLBACK_POWER + TRANS_CLUSTER - 1;
  trans.mask = TRANS_FALLBACK_POWER - 1;
  TW_STATS_DO(stats_table_resize(trans.size));
  trans_clear_all();
}

static void trans_reset_state() {
  trans.date = 0;
  trans_set_ages();
  trans.used.store(0, std::memory_order_relaxed);
}

// A cleared entry is the data word twice (the key word is 0 XOR data).
// Streaming stores write whole cache lines without first reading them in,
// which halves the memory traffic of a clear; no search runs meanwhile, and
// the fence makes the stores visible before any thread starts probing.
static inline void trans_clear_entries(TransEntry* first, uint32_t count) {
#if defined(__SSE2__)
  const __m128i cleared_entry = _mm_set1_epi64x(static_cast<long long>(TRANS_CLEARED_DATA));
  for (uint32_t i = 0; i < count; i++) _mm_stream_si128(reinterpret_cast<__m128i*>(&first[i]), cleared_entry);
#else
  for (uint32_t i = 0; i < count; i++) {
    first[i].key.store(0 ^ TRANS_CLEARED_DATA, std::memory_order_relaxed);
    first[i].data.store(TRANS_CLEARED_DATA, std::memory_order_relaxed);
  }
#endif
}

static inline void trans_clear_fence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The whole table, whatever it holds (a new block holds anything).
static void trans_clear_all() {
  trans_reset_state();
  // The table's address and size are read once: the relaxed stores would
  // otherwise make the compiler reload both for every entry.
  TransEntry* entries = trans.entries;
  const uint32_t size = trans.size;
  trans_clear_entries(entries, size);
  trans_clear_fence();
  if (trans.written != nullptr) std::memset(trans.written, 0, trans_map_bytes(size));
}

void trans_clear() {
  trans_reset_state();
  TransEntry* entries = trans.entries;
  const uint32_t size = trans.size;
  uint8_t* written = trans.written;
  const uint32_t map_bytes = trans_map_bytes(size);
  // The map is read eight spans at a time: most words are zero.
  for (uint32_t c = 0; c < map_bytes; c += 8) {
    uint64_t word;
    std::memcpy(&word, written + c, sizeof word);
    if (word == 0) continue;
    std::memset(written + c, 0, sizeof word);
    for (; word != 0; word &= word - 1) {
      const uint32_t first = (c + static_cast<uint32_t>(__builtin_ctzll(word)) / 8) * TRANS_MAP_SPAN;
      // The last span holds only the three spare entries.
      trans_clear_entries(entries + first, size - first < TRANS_MAP_SPAN ? size - first : TRANS_MAP_SPAN);
    }
  }
  trans_clear_fence();
}

void trans_inc_date() {
  trans.date = (trans.date + 1) % TRANS_DATES;
  trans_set_ages();
  trans.used.store(0, std::memory_order_relaxed);
}

double trans_hashfull() {
  if (trans.size == 0) return 0.0;
  return 1000.0 * trans.used.load(std::memory_order_relaxed) / trans.size;
}

// ---- probe and store ----

// An approximate count, like the hits: a lost increment under several
// threads costs nothing but a slightly low fill figure.
static inline void trans_count_used() {
  trans.used.store(trans.used.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Clusters start on multiples of four entries, so that with the array on a
// 64-byte boundary every probe reads exactly one cache line.
static inline TransEntry* trans_cluster(HashKey key) {
  return trans.entries + (static_cast<uint32_t>(key) & trans.mask & ~static_cast<uint32_t>(TRANS_CLUSTER - 1));
}

// Whether entry d tells a search at least what a result with these bounds
// and this value (stored form, same position) would: wherever the new result
// cuts the window off, d does too.
static inline bool trans_answers_for(const TransData& d, int bounds, int value) {
  if (d.bounds == BOUND_EXACT) return true;
  if (bounds == BOUND_LOWER) return (d.bounds & BOUND_LOWER) && d.value >= value;
  if (bounds == BOUND_UPPER) return (d.bounds & BOUND_UPPER) && d.value <= value;
  return false;
}

int trans_replace_score(const TransData& d) {
  return 4 * (4096 * trans.age[d.date] - d.depth * d.depth - d.hits) - d.bounds;
}

// trans_replace_score of the entry with this data word.
static inline int trans_word_replace_score(uint64_t data) {
  const int depth = trans_word_depth(data);
  return 4 * (4096 * trans.age[trans_word_date(data)] - depth * depth - trans_word_hits(data)) - trans_word_bounds(data);
}

// The data word of an entry a probe meets: the current date, and one more
// hit when the entry is already of this search, else half its hits.
static inline uint64_t trans_probe_refresh(uint64_t data) {
  int hits = trans_word_hits(data);
  if (trans_word_date(data) == trans.date) {
    if (hits < 0xFFFF) hits++;
  } else {
    hits >>= 1;
  }
  return trans_word_dated(data, hits);
}

bool trans_probe(HashKey key, int height, TransHit& hit) {
  TransEntry* cluster = trans_cluster(key);
  hit.second_bounds = BOUND_NONE;
  hit.second_depth = 0;
  hit.second_value = 0;
  for (int i = 0; i < TRANS_CLUSTER; i++) {
    TransEntry& e = cluster[i];
    // Both words are read once: the match and the contents come from the
    // same two loads.
    const uint64_t data = e.data.load(std::memory_order_relaxed);
    if ((e.key.load(std::memory_order_relaxed) ^ data) != key) continue;
    trans_entry_rewrite(e, key, trans_probe_refresh(data), data);
    TW_STATS_DO(stats_table_probed(&e - trans.entries));
    hit.move = trans_word_move(data);
    hit.depth = trans_word_depth(data);
    hit.bounds = trans_word_bounds(data);
    hit.value = value_from_trans(trans_word_value(data), height);
    if (!(data & TRANS_PAIRED_BIT)) return true;
    // The position's second result, if still there: the deeper of the two
    // comes first.
    for (int j = i + 1; j < TRANS_CLUSTER; j++) {
      TransEntry& s = cluster[j];
      const uint64_t second = s.data.load(std::memory_order_relaxed);
      if ((s.key.load(std::memory_order_relaxed) ^ second) != key) continue;
      trans_entry_rewrite(s, key, trans_probe_refresh(second), second);
      TW_STATS_DO(stats_table_probed(&s - trans.entries));
      const Move move = trans_word_move(second);
      const int depth = trans_word_depth(second);
      const int bounds = trans_word_bounds(second);
      const int v = value_from_trans(trans_word_value(second), height);
      if (depth > hit.depth) {
        hit.second_depth = hit.depth;
        hit.second_bounds = hit.bounds;
        hit.second_value = hit.value;
        if (move != MOVE_NONE) hit.move = move;
        hit.depth = depth;
        hit.bounds = bounds;
        hit.value = v;
      } else {
        if (hit.move == MOVE_NONE) hit.move = move;
        hit.second_depth = depth;
        hit.second_bounds = bounds;
        hit.second_value = v;
      }
      return true;
    }
    return true;
  }
  TW_STATS_DO(stats_table_probed(-1));
  hit.move = MOVE_NONE;
  hit.depth = 0;
  hit.bounds = BOUND_NONE;
  hit.value = 0;
  return false;
}

// Whether the entry with data word d tells a search at least what a result
// with these bounds and this value (stored form, same position) would:
// wherever the new result cuts the window off, d does too.
static inline bool trans_answers_for(uint64_t d, int bounds, int value) {
  const int d_bounds = trans_word_bounds(d);
  if (d_bounds == BOUND_EXACT) return true;
  if (bounds == BOUND_LOWER) return (d_bounds & BOUND_LOWER) && trans_word_value(d) >= value;
  if (bounds == BOUND_UPPER) return (d_bounds & BOUND_UPPER) && trans_word_value(d) <= value;
  return false;
}

// Writes a result of a position into the entry of the cluster a new
// position takes, never the entry `keep` (-1: any may go). An entry still in
// its cleared state holds nothing, so the first such is filled before any
// other. By its score alone (a depth byte of 128) it would outlast every
// entry of the current search until it is four dates old, and the first
// searches after a clear would keep overwriting their own results while
// three quarters of the table stood empty. Otherwise the highest
// replacement score goes, the earliest on a tie.
static void trans_store_new(TransEntry* cluster, int keep, HashKey key, Move move, int depth, int bounds, int value,
                            bool paired) {
  int victim = -1;
  int best_score = 0;
  uint64_t victim_data = 0;
  for (int i = 0; i < TRANS_CLUSTER; i++) {
    if (i == keep) continue;
    const uint64_t data = cluster[i].data.load(std::memory_order_relaxed);
    if (data == TRANS_CLEARED_DATA) {
      victim = i;
      victim_data = data;
      break;
    }
    const int score = trans_word_replace_score(data);
    if (victim < 0 || score > best_score) {
      victim = i;
      best_score = score;
      victim_data = data;
    }
  }
  if (trans_word_date(victim_data) != trans.date) trans_count_used();
  const uint64_t fresh = trans_word_result(move, depth, bounds, value) | (paired ? TRANS_PAIRED_BIT : 0) |
                         (static_cast<uint64_t>(trans.date & 0xF) << TRANS_DATE_SHIFT);
  trans_entry_rewrite(cluster[victim], key, fresh, victim_data);
  TW_STATS_DO(stats_table_written(static_cast<uint32_t>(&cluster[victim] - trans.entries)));
}

void trans_store(HashKey key, Move move, int depth, int bounds, int value) {
  // The depth byte holds 0..255; a deeper or negative depth must not wrap
  // into a misleading one.
  if (depth < 0) depth = 0;
  if (depth > 255) depth = 255;
  if (value > TRANS_VALUE_MAX) value = TRANS_VALUE_MAX;
  if (value < -TRANS_VALUE_MAX) value = -TRANS_VALUE_MAX;
  TransEntry* cluster = trans_cluster(key);
  // The position's results, at most two: the deeper one first. md holds
  // each one's data word with the date and hits of this store.
  int match[2] = {-1, -1};
  uint64_t md[2], old[2];
  int matches = 0;
  for (int i = 0; i < TRANS_CLUSTER && matches < 2; i++) {
    TransEntry& e = cluster[i];
    const uint64_t data = e.data.load(std::memory_order_relaxed);
    if ((e.key.load(std::memory_order_relaxed) ^ data) != key) continue;
    int hits = trans_word_hits(data);
    if (trans_word_date(data) != trans.date) {
      trans_count_used();
      hits >>= 2;
    } else if (hits < 0xFFFF) {
      hits++;
    }
    match[matches] = i;
    old[matches] = data;
    md[matches] = trans_word_dated(data, hits);
    matches++;
    if (!(data & TRANS_PAIRED_BIT)) break;
  }
  if (matches > 0) {
    if (matches == 2 && trans_word_depth(md[1]) > trans_word_depth(md[0])) {
      std::swap(match[0], match[1]);
      std::swap(md[0], md[1]);
      std::swap(old[0], old[1]);
    }
    // A result without a move keeps the move of a deeper one.
    auto move_beside = [&](uint64_t d) {
      return move == MOVE_NONE && trans_word_depth(d) > depth ? trans_word_move(d) : move;
    };
    auto write = [&](int k) {
      md[k] = (md[k] & TRANS_KEEP_ON_REWRITE) | trans_word_result(move_beside(md[k]), depth, bounds, value);
      TW_STATS_DO(stats_table_written(static_cast<uint32_t>(cluster - trans.entries + match[k])));
    };
    if (trans_word_depth(md[0]) <= depth) {
      write(0);
    } else if (!trans_answers_for(md[0], bounds, value)) {
      // The deeper result stays for the windows it answers; this one is
      // kept beside it for the windows it cannot.
      if (matches == 2) {
        if (trans_word_depth(md[1]) <= depth || !trans_answers_for(md[1], bounds, value)) write(1);
      } else {
        // Into the entry a new position would take.
        trans_store_new(cluster, match[0], key, move_beside(md[0]), depth, bounds, value, true);
        md[0] |= TRANS_PAIRED_BIT;
      }
    }
    for (int k = 0; k < matches; k++) trans_entry_rewrite(cluster[match[k]], key, md[k], old[k]);
    return;
  }

  trans_store_new(cluster, -1, key, move, depth, bounds, value, false);
}

// The transposition table: what earlier searches learned about a position
// (best move, depth, value and whether the value is exact or a bound), shared
// by every search thread.
//
// Layout. One array of 16-byte entries, grouped in clusters of four: the
// entry index of a position is the low half of its key AND mask with the two
// lowest bits cleared, and its cluster is that entry and the three after it.
// Clusters therefore never overlap and, with the array on a 64-byte boundary,
// a probe reads exactly one cache line. (The array keeps three spare entries
// past 2^k, the room overlapping clusters would need; they stay unused.)
// Bytes of an entry, little-endian as the two 64-bit words below store them:
//   0-7   the 64-bit position key XOR the data word (bytes 8-15)
//   8-9   best move, MOVE_NONE when none
//   10    depth of the search that produced the entry, 0..255
//   11    date in the high four bits, bound bits (BOUND_UPPER/LOWER) in the low two,
//         and in bit 2 the mark of a position that may have a second result
//   12-13 value in stored form (signed; see value_to_trans)
//   14-15 hits: how often the entry was met or rewritten since it was replaced
//
// Dates. Every search gets the next of sixteen dates; age[d] says how many
// searches ago date d was current. The replacement score of a store that
// finds no entry of its own makes each step of age outweigh any depth, so a
// search overwrites what older searches left before it touches its own work;
// within one date the shallowest, least-hit entry goes first. An entry still
// in its cleared state holds nothing and is filled before any other.
//
// Deeper results stay, and shallower ones are kept beside them. A store
// for a position whose entry holds a deeper result keeps that result, so
// that threads a depth apart do not wipe out each other's work. But where
// the deeper result cannot answer the windows the new one answers (it is a
// bound on the other side, or a looser one), throwing the new result away
// would make every later visit of the position under those windows search
// it again - in endings full of transpositions, where one position recurs
// at many depths, without end: a rook against a lone king to depth 18 took
// 19 s two plies after a search to depth 20, instead of 0.3 s from an empty
// table. So such a result goes into another entry of the cluster (chosen
// like any new entry) as the position's second result; the probe returns
// both, the deeper first, and the search tries each for a cut-off. A
// position has at most two results; a later shallower one replaces the
// second where that one cannot answer it either. Both entries of such a
// pair carry a mark, so that a probe or store of any other position stops
// at its first match as before (a mark left when the other entry was
// replaced only costs a look at the rest of the cluster). This matters most between
// the searches of a game: each starts on the table of the one before, full
// of deeper results for the positions two plies on, found from another root
// under other windows.
//
// Concurrency, the decision a newcomer questions: threads probe and store
// without any lock. Each entry is two relaxed atomic 64-bit words, so every
// read and write is well defined, but a thread can still read one word of an
// entry before and the other after another thread rewrote it, or two threads
// can interleave their writes of one entry. Such a pairing would join one
// position's key to another position's move, value, bound and depth, and the
// key comparison alone would trust it for good. So the first word holds the
// key XOR the data word: an entry matches only when both words come from the
// same write, and a torn or raced entry simply is not found (and is replaced
// in time like any other). The hits count, the date byte and `used` stay
// approximate under several threads: a refresh that loses a race may bring
// back its own, older version of an entry, but always as a whole.
//
// Mate values are stored relative to the node (distance from the node, not
// from the root), and decisive "known win" values in units of 40 per ply,
// so that an entry is valid wherever in the tree the position recurs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

constexpr int TRANS_CLUSTER = 4;
constexpr int TRANS_DATES = 16;
constexpr int TRANS_MIN_MB = 16;    // smaller "Hash" values give this size
constexpr int TRANS_MAX_MB = 4096;  // larger "Hash" values give this size
constexpr int TRANS_CLEAR_DEPTH = 128;  // depth byte of a cleared entry
// Entries per byte of the map of written entries: one cluster, so that a
// clear rewrites only the clusters a search wrote into. The map is written
// only when an entry leaves its cleared state (see trans_entry_rewrite), so
// its size costs the search nothing.
constexpr int TRANS_MAP_SPAN = TRANS_CLUSTER;
// The data word of a cleared entry: no move, depth byte 128, date 0, no
// bounds, value 0, no hits. (Its key word is the same: 0 XOR data.)
constexpr uint64_t TRANS_CLEARED_DATA = static_cast<uint64_t>(TRANS_CLEAR_DEPTH) << 16;

struct TransEntry {
  std::atomic<uint64_t> key;   // bytes 0-7: position key XOR data
  std::atomic<uint64_t> data;  // bytes 8-15: move, depth, date|bounds, value, hits
};
static_assert(sizeof(TransEntry) == 16, "a table entry is 16 bytes");

// The key an entry holds, from its two words as they are now.
inline HashKey trans_entry_key(const TransEntry& e) {
  return e.key.load(std::memory_order_relaxed) ^ e.data.load(std::memory_order_relaxed);
}

// The unpacked data word of an entry.
struct TransData {
  Move move;
  int depth;   // 0..255
  int date;    // 0..15
  int bounds;  // BOUND_* bits
  int value;   // stored form, -32767..32767
  int hits;    // 0..65535
  bool paired = false;  // the position may have a second result in the cluster
};

struct TransTable {
  TransEntry* entries;  // size entries, 64-byte aligned; nullptr before trans_alloc
  uint32_t size;        // 2^k + 3
  uint32_t mask;        // 2^k - 1
  int date;             // date of the current search, 0..15
  int age[TRANS_DATES]; // age[d] = (date - d) mod 16
  void* block;          // what was allocated (entries is block rounded up to a large page)
  bool fallback;        // entries is the small built-in table
  // One byte per TRANS_MAP_SPAN entries (rounded up to whole 64-bit words):
  // 1 when one of them was written since the table was last cleared, else
  // 0. Bench and ucinewgame clear the table before searches that fill only a
  // few per cent of it, so a clear that rewrites just the marked spans costs
  // a small fraction of one over the whole table. Every span without its
  // mark holds only entries in the cleared state.
  uint8_t* written;
  // Entries first written in the current search. Every thread writes it, so
  // it has a cache line of its own: the fields above are read at every probe.
  alignas(64) std::atomic<int> used;
};

extern TransTable trans;

// Marks the span of entry e as written since the last clear.
inline void trans_entry_mark(const TransEntry& e) {
  const size_t span = static_cast<size_t>(&e - trans.entries) / TRANS_MAP_SPAN;
  std::atomic_ref<uint8_t>(trans.written[span]).store(1, std::memory_order_relaxed);
}

// Writes an entry for key with the given data word, and marks its span as
// written since the last clear. Every write of an entry goes through here
// or trans_entry_rewrite: a span without its mark is still in its cleared
// state, which lets trans_clear skip it.
inline void trans_entry_write(TransEntry& e, HashKey key, uint64_t data) {
  e.key.store(key ^ data, std::memory_order_relaxed);
  e.data.store(data, std::memory_order_relaxed);
  trans_entry_mark(e);
}

// The same for a write that read the entry's data word (old) first, as the
// probe and the store do. An entry whose data word was not the cleared one
// had left its cleared state, and the write that took it out marked its
// span; so only a write over a cleared data word needs to mark. (With
// several threads the marking write may land a moment later, but always
// before the search ends, and no clear runs during a search.)
inline void trans_entry_rewrite(TransEntry& e, HashKey key, uint64_t data, uint64_t old) {
  e.key.store(key ^ data, std::memory_order_relaxed);
  e.data.store(data, std::memory_order_relaxed);
  if (old == TRANS_CLEARED_DATA) trans_entry_mark(e);
}

// What a probe found.
struct TransHit {
  Move move;    // MOVE_NONE when not found
  int depth;    // entry depth 0..255, 0 when not found
  int bounds;   // BOUND_* bits, BOUND_NONE when not found
  int value;    // search form (already value_from_trans at the probing height)
  // The position's second, shallower result, kept for the windows the
  // first cannot answer (BOUND_NONE when there is none).
  int second_depth;
  int second_bounds;
  int second_value;
};

// Entries (2^k + 3) of a table for a "Hash" value in megabytes: the largest
// power of two not above max(megabytes, 16), capped at 4096 MB, over 16 bytes.
uint32_t trans_entries_for(int megabytes);

// The empty record: no entries, date 0.
void trans_init();
// A table for the "Hash" value in megabytes, then trans_clear. When the
// memory cannot be had the size is halved until it can (each failure is
// reported on the error stream), so the engine always has a usable table.
void trans_alloc(int megabytes);
void trans_free();
// Every entry to the cleared state, date 0, used 0 (only the spans written
// since the last clear need rewriting).
void trans_clear();
// Next date (mod 16), once per search; used back to 0.
void trans_inc_date();
// True when the key is found; hit then holds its contents (the deeper of
// the position's two results first, the other as the second). Refreshes
// the date and hits of each.
bool trans_probe(HashKey key, int height, TransHit& hit);
// Starts loading the cluster of key into the cache. A search calls it as
// soon as a child's key can be told (guessed from the move before it is
// made, board_key_after, and again once made), so the child's probe, a few
// hundred instructions later, no longer waits for main memory.
inline void trans_prefetch(HashKey key) {
  if (trans.entries == nullptr) return;
  __builtin_prefetch(trans.entries + (static_cast<uint32_t>(key) & trans.mask & ~static_cast<uint32_t>(TRANS_CLUSTER - 1)));
}
// value must already be in stored form (value_to_trans). A result shallower
// than the position's first one is kept as its second unless the first (or
// the second) already answers every window it answers.
void trans_store(HashKey key, Move move, int depth, int bounds, int value);
// Entries written in this search per mille of the table.
double trans_hashfull();

// The largest stored form of each kind: a mate fills the 16-bit field, a
// known win must stay below the mate threshold.
constexpr int TRANS_VALUE_MAX = 32767;
constexpr int TRANS_KNOWN_WIN_MAX = MATE_THRESHOLD - 1;

// Search-form value at height -> stored form, clamped to the 16-bit field.
// (Inline: every probe and store converts a value.)
inline int value_to_trans(int value, int height) {
  // A decisive value far from the root can leave its range: keep the largest
  // value of its kind rather than let it wrap to the other sign, or let a
  // known win grow into the mate range, where reading it back would take it
  // for a mate.
  if (value <= -MATE_THRESHOLD) {
    int v = value - height;
    return v < -TRANS_VALUE_MAX ? -TRANS_VALUE_MAX : v;
  }
  if (value <= -VALUE_KNOWN_WIN) {
    int v = value - 40 * height;
    return v < -TRANS_KNOWN_WIN_MAX ? -TRANS_KNOWN_WIN_MAX : v;
  }
  if (value >= MATE_THRESHOLD) {
    int v = value + height;
    return v > TRANS_VALUE_MAX ? TRANS_VALUE_MAX : v;
  }
  if (value >= VALUE_KNOWN_WIN) {
    int v = value + 40 * height;
    return v > TRANS_KNOWN_WIN_MAX ? TRANS_KNOWN_WIN_MAX : v;
  }
  return value;
}

// Stored form -> search-form value at height.
inline int value_from_trans(int value, int height) {
  if (value <= -MATE_THRESHOLD) return value + height;
  if (value <= -VALUE_KNOWN_WIN) return value + 40 * height;
  if (value >= MATE_THRESHOLD) return value - height;
  if (value >= VALUE_KNOWN_WIN) return value - 40 * height;
  return value;
}

// The replacement score of an entry: the highest in a cluster is replaced.
int trans_replace_score(const TransData& d);
TransData trans_unpack(uint64_t data);
uint64_t trans_pack(const TransData& d);

// The transposition table: sizes, the cleared state, probe and store rules,
// value conversions, replacement in a full cluster, date wrap, and several
// threads at once on one cluster.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/types.h"
#include "search/trans.h"

namespace {

// Keys that share the entry index `index` (their low halves are equal) but
// differ in the high half.
HashKey key_at(uint32_t index, uint32_t tag) { return (static_cast<HashKey>(tag) << 32) | index; }

class TransTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trans_init();
    trans_alloc(16);
  }
  void SetUp() override { trans_clear(); }
  TransData entry(uint32_t i) { return trans_unpack(trans.entries[i].data.load()); }
  void put(uint32_t i, HashKey key, const TransData& d) { trans_entry_write(trans.entries[i], key, trans_pack(d)); }
};

}  // namespace

// ---- sizes ----

struct SizeCase {
  int megabytes;
  uint32_t entries;
};

TEST(TransSize, EntriesForEveryHashValue) {
  const SizeCase cases[] = {
      {-5, (1u << 20) + 3},   {0, (1u << 20) + 3},    {1, (1u << 20) + 3},    {16, (1u << 20) + 3},
      {17, (1u << 20) + 3},   {31, (1u << 20) + 3},   {32, (1u << 21) + 3},   {64, (1u << 22) + 3},
      {100, (1u << 22) + 3},  {127, (1u << 22) + 3},  {128, (1u << 23) + 3},  {1000, (1u << 25) + 3},
      {2048, (1u << 27) + 3}, {4095, (1u << 27) + 3}, {4096, (1u << 28) + 3}, {4097, (1u << 28) + 3},
      {65536, (1u << 28) + 3}, {INT_MAX, (1u << 28) + 3},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(trans_entries_for(c.megabytes), c.entries) << "Hash " << c.megabytes;
}

TEST(TransSize, AllocatedTableIsAlignedAndCleared) {
  trans_init();
  EXPECT_EQ(trans.entries, nullptr);
  EXPECT_EQ(trans.size, 0u);
  trans_alloc(1);
  ASSERT_NE(trans.entries, nullptr);
  EXPECT_EQ(trans.size, (1u << 20) + 3);
  EXPECT_EQ(trans.mask, (1u << 20) - 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(trans.entries) % 64, 0u);
  for (uint32_t i : {0u, 1u, 12345u, trans.size - 1}) {
    TransData d = trans_unpack(trans.entries[i].data.load());
    EXPECT_EQ(trans_entry_key(trans.entries[i]), 0u);
    EXPECT_EQ(d.depth, TRANS_CLEAR_DEPTH);
    EXPECT_EQ(d.move, MOVE_NONE);
    EXPECT_EQ(d.date, 0);
    EXPECT_EQ(d.bounds, BOUND_NONE);
    EXPECT_EQ(d.value, 0);
    EXPECT_EQ(d.hits, 0);
  }
  trans_alloc(100);
  EXPECT_EQ(trans.size, (1u << 22) + 3);
  trans_free();
  EXPECT_EQ(trans.entries, nullptr);
  EXPECT_EQ(trans.size, 0u);
  EXPECT_EQ(trans.mask, 0u);
  trans_alloc(16);  // other tests of this binary search with the table
}

// When the memory for the requested size cannot be had, the table shrinks
// by halves until it fits, says so, and is usable.
TEST(TransSize, FailedAllocationHalvesUntilItFits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#endif
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 1536ull << 20;  // 1.5 GB of address space
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(3);
        trans_init();
        trans_alloc(4096);
        bool ok = trans.entries != nullptr && trans.size == (1u << 26) + 3 && trans.mask == (1u << 26) - 1;
        trans_store(0x1234567800000042ull, 0x123, 7, BOUND_EXACT, 55);
        TransHit hit;
        ok = ok && trans_probe(0x1234567800000042ull, 0, hit) && hit.move == 0x123 && hit.value == 55;
        std::fprintf(stderr, "size %u\n", trans.size);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "cannot allocate a table of 4096 MB(.|\n)*using a table of 1024 MB");
}

// ---- cleared state, probe and store ----

TEST_F(TransTest, ClearedTableFindsNothing) {
  TransHit hit;
  for (HashKey k : {1ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x0123456789ABCDEFull}) {
    EXPECT_FALSE(trans_probe(k, 3, hit)) << k;
    EXPECT_EQ(hit.move, MOVE_NONE);
    EXPECT_EQ(hit.depth, 0);
    EXPECT_EQ(hit.bounds, BOUND_NONE);
    EXPECT_EQ(hit.value, 0);
  }
  EXPECT_EQ(trans_hashfull(), 0.0);
  EXPECT_EQ(trans.date, 0);
}

TEST_F(TransTest, ClearForgetsStoredEntriesAndDate) {
  HashKey k = key_at(77, 9);
  trans_inc_date();
  trans_store(k, 0x0AB, 5, BOUND_LOWER, 10);
  EXPECT_GT(trans_hashfull(), 0.0);
  trans_clear();
  TransHit hit;
  EXPECT_FALSE(trans_probe(k, 0, hit));
  EXPECT_EQ(trans.date, 0);
  EXPECT_EQ(trans_hashfull(), 0.0);
}

// A clear rewrites only what was written since the last one; whatever was
// written, by a store, a probe's refresh or directly (the first and last
// entries, the spare entries past the masked range, runs of neighbours),
// every entry of the table must be back in its cleared state, and clears in
// a row with nothing in between must keep it there.
TEST_F(TransTest, ClearRestoresEveryEntryWhateverWasWritten) {
  const uint64_t cleared = static_cast<uint64_t>(TRANS_CLEAR_DEPTH) << 16;
  auto expect_all_cleared = [&](const char* when) {
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < trans.size; i++)
      wrong += trans.entries[i].key.load() != cleared || trans.entries[i].data.load() != cleared;
    EXPECT_EQ(wrong, 0u) << when;
  };
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 3; round++) {
    trans_inc_date();
    for (int i = 0; i < 5000; i++) trans_store(rng(), static_cast<Move>(0x111 + i), i % 40, BOUND_EXACT, i);
    for (uint32_t i : {0u, 1u, 15u, 16u, trans.mask, trans.mask + 1, trans.size - 1})
      put(i, key_at(i, 3), {0x0222, 7, 1, BOUND_LOWER, 5, 1});
    for (uint32_t i = 40000; i < 40100; i++) put(i, key_at(i, 4), {0x0333, 2, 1, BOUND_UPPER, -5, 0});
    TransHit hit;
    EXPECT_TRUE(trans_probe(key_at(16, 3), 0, hit));
    // Key 0 takes a cleared entry (key word = data word) for its own: the
    // probe and the store rewrite it in place rather than fill it as new.
    trans_probe(0, 0, hit);
    trans_store(0, 0x0444, 3, BOUND_UPPER, -7);
    trans_clear();
    expect_all_cleared("after a clear");
    trans_clear();
    expect_all_cleared("after a second clear");
    EXPECT_FALSE(trans_probe(key_at(16, 3), 0, hit));
  }
}

TEST_F(TransTest, StoreSameKeyRules) {
  HashKey k = key_at(1000, 5);
  TransHit hit;
  trans_inc_date();  // as a search does before its first store
  trans_store(k, 0x111, 8, BOUND_LOWER, 40);
  trans_store(k, 0x222, 8, BOUND_UPPER, -25);  // equal depth: overwrites, one hit
  TransData d = entry(1000);
  EXPECT_EQ(d.move, 0x222);
  EXPECT_EQ(d.bounds, BOUND_UPPER);
  EXPECT_EQ(d.value, -25);
  EXPECT_EQ(d.hits, 1);
  trans_store(k, 0x333, 5, BOUND_UPPER, 10);  // shallower, and the deeper bound answers it
  d = entry(1000);
  EXPECT_EQ(d.move, 0x222);
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.bounds, BOUND_UPPER);
  EXPECT_EQ(d.value, -25);
  EXPECT_EQ(d.hits, 2);
  EXPECT_EQ(d.date, 1);
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.second_bounds, BOUND_NONE);  // nothing kept beside it
  trans_store(k, 0x444, 9, BOUND_EXACT, 7);  // deeper: overwrites
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.move, 0x444);
  EXPECT_EQ(hit.depth, 9);
  EXPECT_EQ(hit.bounds, BOUND_EXACT);
  EXPECT_EQ(hit.value, 7);
  // Only the first store of the key in this search counts as used.
  EXPECT_DOUBLE_EQ(trans_hashfull(), 1000.0 / trans.size);
}

// A shallower result the deeper one cannot answer is kept beside it, in
// another entry of the cluster: the probe returns the deeper first (its move
// is the hash move) and the shallower as the second result. A later
// shallower result of the same kind replaces the second, never the first.
TEST_F(TransTest, ShallowerResultTheDeeperCannotAnswerIsKeptBesideIt) {
  HashKey k = key_at(1200, 5);
  TransHit hit;
  trans_inc_date();
  trans_store(k, 0x111, 8, BOUND_UPPER, -25);
  trans_store(k, MOVE_NONE, 5, BOUND_LOWER, 40);  // a fail high the upper bound cannot give
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.move, 0x111);
  EXPECT_EQ(hit.depth, 8);
  EXPECT_EQ(hit.bounds, BOUND_UPPER);
  EXPECT_EQ(hit.value, -25);
  EXPECT_EQ(hit.second_depth, 5);
  EXPECT_EQ(hit.second_bounds, BOUND_LOWER);
  EXPECT_EQ(hit.second_value, 40);
  EXPECT_EQ(entry(1200).depth, 8);
  EXPECT_EQ(entry(1201).depth, 5);
  EXPECT_EQ(entry(1201).move, 0x111);  // the deeper result's move
  EXPECT_DOUBLE_EQ(trans_hashfull(), 2000.0 / trans.size);
  trans_store(k, 0x222, 6, BOUND_LOWER, 70);  // a higher lower bound: replaces the second
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.depth, 8);
  EXPECT_EQ(hit.second_depth, 6);
  EXPECT_EQ(hit.second_value, 70);
  trans_store(k, 0x333, 4, BOUND_LOWER, 50);  // answered by the second: nothing changes
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.second_depth, 6);
  EXPECT_EQ(hit.second_value, 70);
  for (uint32_t i = 1202; i < 1204; i++) EXPECT_EQ(trans_entry_key(trans.entries[i]), 0u);
}

// The second result may sit before the first in the cluster: the probe and
// the store still find both and put the deeper first.
TEST_F(TransTest, SecondResultBeforeTheFirstInTheClusterIsFound) {
  trans_inc_date();
  for (uint32_t i = 0; i < 3; i++) trans_store(key_at(1300, 20 + i), 0x100 + i, 3 + i, BOUND_EXACT, 0);  // 1300..1302
  const HashKey k = key_at(1300, 5);
  trans_store(k, 0x111, 8, BOUND_UPPER, -25);  // the last free entry, 1303
  ASSERT_EQ(trans_entry_key(trans.entries[1303]), k);
  trans_store(k, 0x222, 5, BOUND_LOWER, 40);  // replaces the shallowest other entry, 1300
  ASSERT_EQ(trans_entry_key(trans.entries[1300]), k);
  TransHit hit;
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.depth, 8);
  EXPECT_EQ(hit.bounds, BOUND_UPPER);
  EXPECT_EQ(hit.move, 0x111);
  EXPECT_EQ(hit.second_depth, 5);
  EXPECT_EQ(hit.second_bounds, BOUND_LOWER);
  EXPECT_EQ(hit.second_value, 40);
  trans_store(k, 0x333, 6, BOUND_LOWER, 60);  // a tighter lower bound: the second, not the first
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.depth, 8);
  EXPECT_EQ(hit.value, -25);
  EXPECT_EQ(hit.second_depth, 6);
  EXPECT_EQ(hit.second_value, 60);
  EXPECT_EQ(entry(1300).depth, 6);
  EXPECT_EQ(entry(1303).depth, 8);
}

TEST_F(TransTest, ProbeAndStoreUpdateHitsByDate) {
  HashKey k = key_at(4240, 3);
  TransHit hit;
  trans_store(k, 0x101, 4, BOUND_EXACT, 0);
  for (int i = 0; i < 7; i++) ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(entry(4240).hits, 7);
  trans_inc_date();
  ASSERT_TRUE(trans_probe(k, 0, hit));  // another search: halved, date refreshed
  EXPECT_EQ(entry(4240).hits, 3);
  EXPECT_EQ(entry(4240).date, 1);
  trans_inc_date();
  for (int i = 0; i < 9; i++) trans_probe(k, 0, hit);  // 1 (halved) + 8
  EXPECT_EQ(entry(4240).hits, 9);
  trans_inc_date();
  trans_store(k, 0x102, 2, BOUND_LOWER, 0);  // another search, shallower: hits / 4, date only
  TransData d = entry(4240);
  EXPECT_EQ(d.hits, 2);
  EXPECT_EQ(d.date, 3);
  EXPECT_EQ(d.move, 0x101);
  EXPECT_EQ(d.bounds, BOUND_EXACT);
  EXPECT_DOUBLE_EQ(trans_hashfull(), 1000.0 / trans.size);
}

// Meeting an entry again changes its date and hits and nothing else: the
// count stops at the top of its 16-bit field, and an entry of an earlier
// search loses half of it at a probe, three quarters at a store whose result
// the entry's deeper one already answers.
TEST_F(TransTest, MeetingAnEntryChangesOnlyItsDateAndHits) {
  struct Case {
    const char* what;
    bool by_store;
    int date, hits;  // as put (the current date is 1)
    int hits_after;
  } cases[] = {
      {"probe, this search", false, 1, 7, 8},        {"probe, this search, full count", false, 1, 0xFFFF, 0xFFFF},
      {"probe, earlier search", false, 0, 0xFFFF, 0x7FFF}, {"store, this search", true, 1, 7, 8},
      {"store, this search, full count", true, 1, 0xFFFF, 0xFFFF}, {"store, earlier search", true, 0, 0xFFFF, 0x3FFF},
  };
  const HashKey k = key_at(3000, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trans_clear();
    trans_inc_date();
    // Every field at an extreme: the deepest depth, the lowest value, both
    // bounds, the mark of a pair (whose partner is gone) and the top move bits.
    put(3000, k, TransData{0xFFFF, 255, c.date, BOUND_EXACT, -32767, c.hits, true});
    TransHit hit;
    if (c.by_store) {
      trans_store(k, 0x0AA, 3, BOUND_LOWER, 100);  // shallower, and answered by the exact value
    } else {
      ASSERT_TRUE(trans_probe(k, 0, hit));
      EXPECT_EQ(hit.move, 0xFFFF);
      EXPECT_EQ(hit.depth, 255);
      EXPECT_EQ(hit.bounds, BOUND_EXACT);
      EXPECT_EQ(hit.value, -32767 + 0);  // a mate value read at height 0
      EXPECT_EQ(hit.second_bounds, BOUND_NONE);
    }
    const TransData d = entry(3000);
    EXPECT_EQ(d.move, 0xFFFF);
    EXPECT_EQ(d.depth, 255);
    EXPECT_EQ(d.bounds, BOUND_EXACT);
    EXPECT_EQ(d.value, -32767);
    EXPECT_TRUE(d.paired);
    EXPECT_EQ(d.date, 1);
    EXPECT_EQ(d.hits, c.hits_after);
    EXPECT_EQ(trans_entry_key(trans.entries[3000]), k);
  }
}

// Between the searches of a game: a deeper result left by the previous
// search stays, and a shallower result of the current search is kept beside
// it wherever the deeper one could not cut off every window the new one
// cuts off - whether the current search has met the entry before (a probe)
// or not.
TEST_F(TransTest, DeeperResultOfAnEarlierSearchStaysAndTheNewOneIsKeptBesideIt) {
  struct Case {
    const char* what;
    int old_bounds, old_value;
    Move move;
    int bounds, value;
    bool beside;
  } cases[] = {
      {"an upper bound cannot cut where a lower bound does", BOUND_UPPER, 50, 0x222, BOUND_LOWER, 60, true},
      {"a higher lower bound cuts more", BOUND_LOWER, 50, 0x222, BOUND_LOWER, 60, true},
      {"a higher lower bound already stored", BOUND_LOWER, 70, 0x222, BOUND_LOWER, 60, false},
      {"a lower upper bound cuts more", BOUND_UPPER, 50, 0x222, BOUND_UPPER, 40, true},
      {"a lower upper bound already stored", BOUND_UPPER, 30, 0x222, BOUND_UPPER, 40, false},
      {"an exact value answers every window", BOUND_EXACT, 50, 0x222, BOUND_LOWER, 80, false},
      {"a bound never answers what an exact value does", BOUND_LOWER, 50, 0x222, BOUND_EXACT, 45, true},
      {"a result without a move takes the deeper one's", BOUND_UPPER, 50, MOVE_NONE, BOUND_UPPER, 40, true},
  };
  const HashKey k = key_at(2000, 9);
  for (bool probed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (probed ? ", probed first" : ", stored at once"));
      trans_clear();
      trans_inc_date();
      trans_store(k, 0x111, 8, c.old_bounds, c.old_value);
      trans_inc_date();  // the next search
      TransHit hit;
      if (probed) {
        ASSERT_TRUE(trans_probe(k, 0, hit));
      }
      trans_store(k, c.move, 5, c.bounds, c.value);
      ASSERT_TRUE(trans_probe(k, 0, hit));
      EXPECT_EQ(hit.move, 0x111);
      EXPECT_EQ(hit.depth, 8);
      EXPECT_EQ(hit.bounds, c.old_bounds);
      EXPECT_EQ(hit.value, c.old_value);
      if (c.beside) {
        EXPECT_EQ(hit.second_depth, 5);
        EXPECT_EQ(hit.second_bounds, c.bounds);
        EXPECT_EQ(hit.second_value, c.value);
        EXPECT_EQ(entry(2001).move, c.move == MOVE_NONE ? 0x111 : c.move);
      } else {
        EXPECT_EQ(hit.second_bounds, BOUND_NONE);
      }
      EXPECT_EQ(entry(2000).date, 2);
    }
  }
}

TEST_F(TransTest, DepthAndValueNeverWrapInTheirFields) {
  struct Case {
    int depth, value;
    int stored_depth, stored_value;
  } cases[] = {{0, 0, 0, 0},         {255, 1, 255, 1},        {256, 2, 255, 2},
               {-1, 3, 0, 3},        {1000, 4, 255, 4},       {5, 32767, 5, 32767},
               {5, 40000, 5, 32767}, {5, -40000, 5, -32767},  {5, -32767, 5, -32767}};
  uint32_t tag = 1;
  for (const Case& c : cases) {
    HashKey k = key_at(500 + 8 * tag, tag);
    tag++;
    trans_store(k, 0x0C3, c.depth, BOUND_EXACT, c.value);
    TransData d = entry(static_cast<uint32_t>(k));
    EXPECT_EQ(d.depth, c.stored_depth) << c.depth;
    EXPECT_EQ(d.value, c.stored_value) << c.value;
  }
}

// ---- value conversions ----

struct ValueCase {
  int value, store_height, stored, read_height, read_back;
};

TEST(TransValue, MateAndKnownWinAreStoredRelativeToTheNode) {
  const ValueCase cases[] = {
      {29990, 5, 29995, 9, 29986},     // mate: one unit per ply, read deeper comes back 4 lower
      {29990, 5, 29995, 1, 29994},
      {-29990, 5, -29995, 9, -29986},  // being mated mirrors it
      {29744, 0, 29744, 0, 29744},     // the threshold itself is a mate score
      {-29744, 3, -29747, 3, -29744},
      {3500, 2, 3580, 3, 3460}, // known win: 40 per ply, read one deeper is 40 lower
      {-3500, 2, -3580, 3, -3460},
      {3000, 4, 3160, 4, 3000},        // the threshold itself is a known win
      {-3000, 4, -3160, 0, -3160},
      {2999, 50, 2999, 7, 2999},       // ordinary values are stored as they are
      {-2999, 50, -2999, 7, -2999},
      {0, 10, 0, 10, 0},
      {29700, 1, 29740, 1, 29700},     // a known win just below the mate range round-trips
      // A known win that would grow into the mate range stops below it and
      // is read back as a (smaller) known win, never as a mate.
      {29743, 2, 29743, 2, 29663},
      {29000, 100, 29743, 100, 25743},
      {-29000, 100, -29743, 100, -25743},
      // A mate far from the root fills the field but does not wrap.
      {29990, 200, 30190, 200, 29990},
      {32000, 1000, 32767, 1000, 31767},
      {-32000, 1000, -32767, 1000, -31767},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(value_to_trans(c.value, c.store_height), c.stored) << c.value << " at " << c.store_height;
    EXPECT_EQ(value_from_trans(c.stored, c.read_height), c.read_back) << c.stored << " at " << c.read_height;
  }
}

TEST_F(TransTest, ProbeConvertsAtItsHeight) {
  HashKey k = key_at(31337, 2);
  trans_store(k, 0x0F0, 6, BOUND_LOWER, value_to_trans(29990, 5));
  TransHit hit;
  ASSERT_TRUE(trans_probe(k, 9, hit));
  EXPECT_EQ(hit.value, 29986);
  trans_store(k, 0x0F0, 6, BOUND_LOWER, value_to_trans(3500, 2));
  ASSERT_TRUE(trans_probe(k, 3, hit));
  EXPECT_EQ(hit.value, 3460);
}

// ---- replacement ----

struct ReplaceCase {
  const char* what;
  TransData cluster[4];
  int victim;
};

TEST_F(TransTest, FifthPositionReplacesTheHighestScore) {
  // Dates are absolute; the table's date is 2 in every case.
  const ReplaceCase cases[] = {
      {"equal depth and hits: fewest bound bits, first of equals",
       {{1, 10, 2, 3, 0, 0}, {2, 10, 2, 1, 0, 0}, {3, 10, 2, 2, 0, 0}, {4, 10, 2, 1, 0, 0}}, 1},
      {"all equal: the first",
       {{1, 10, 2, 3, 0, 0}, {2, 10, 2, 3, 0, 0}, {3, 10, 2, 3, 0, 0}, {4, 10, 2, 3, 0, 0}}, 0},
      {"shallowest goes",
       {{1, 12, 2, 1, 0, 0}, {2, 11, 2, 1, 0, 0}, {3, 3, 2, 3, 0, 0}, {4, 9, 2, 1, 0, 0}}, 2},
      {"fewer hits goes",
       {{1, 10, 2, 1, 0, 5}, {2, 10, 2, 1, 0, 2}, {3, 10, 2, 1, 0, 9}, {4, 10, 2, 1, 0, 3}}, 1},
      {"older date beats depth",
       {{1, 2, 2, 1, 0, 0}, {2, 60, 1, 3, 0, 9}, {3, 2, 2, 1, 0, 0}, {4, 2, 2, 1, 0, 0}}, 1},
      {"oldest date goes",
       {{1, 5, 1, 1, 0, 0}, {2, 5, 0, 1, 0, 0}, {3, 5, 15, 1, 0, 0}, {4, 5, 2, 1, 0, 0}}, 2},
      // An entry still in its cleared state holds nothing: it is filled
      // before any entry of the current search, whatever its score says.
      {"a cleared entry is filled before a current one",
       {{0, 128, 0, 0, 0, 0}, {2, 20, 2, 3, 0, 0}, {0, 128, 0, 0, 0, 0}, {0, 128, 0, 0, 0, 0}}, 0},
      {"the one cleared entry among current ones is filled",
       {{1, 2, 2, 1, 0, 0}, {2, 3, 2, 1, 0, 0}, {0, 128, 0, 0, 0, 0}, {4, 2, 2, 0, 0, 0}}, 2},
      {"a cleared entry four dates old goes first",
       {{1, 20, 2, 3, 0, 0}, {2, 20, 2, 3, 0, 0}, {0, 128, 14, 0, 0, 0}, {4, 20, 2, 3, 0, 0}}, 2},
  };
  for (const ReplaceCase& c : cases) {
    trans_clear();
    trans_inc_date();
    trans_inc_date();
    const uint32_t base = 9000;
    for (int i = 0; i < 4; i++) put(base + i, key_at(base + i, 100 + i), c.cluster[i]);
    HashKey fifth = key_at(base, 999);
    trans_store(fifth, 0x0777, 4, BOUND_LOWER, 12);
    for (int i = 0; i < 4; i++) {
      HashKey k = trans_entry_key(trans.entries[base + i]);
      if (i == c.victim) {
        EXPECT_EQ(k, fifth) << c.what;
        TransData d = entry(base + i);
        EXPECT_EQ(d.move, 0x0777) << c.what;
        EXPECT_EQ(d.depth, 4) << c.what;
        EXPECT_EQ(d.date, 2) << c.what;
        EXPECT_EQ(d.bounds, BOUND_LOWER) << c.what;
        EXPECT_EQ(d.value, 12) << c.what;
        EXPECT_EQ(d.hits, 0) << c.what;
      } else {
        EXPECT_EQ(k, key_at(base + i, 100 + i)) << c.what << " entry " << i;
      }
    }
    // The victim's date was not the current one exactly when it counts as new.
    bool victim_was_old = c.cluster[c.victim].date != 2;
    EXPECT_DOUBLE_EQ(trans_hashfull(), victim_was_old ? 1000.0 / trans.size : 0.0) << c.what;
  }
}

TEST_F(TransTest, FifthStoreInFreshClusterOfDepthTenEntries) {
  // A cleared table of date 0 whose cluster holds four depth-10 results of
  // date 0 without hits: the first of the entries with fewest bound bits goes.
  const uint32_t base = 20000;
  const int bounds[4] = {BOUND_EXACT, BOUND_LOWER, BOUND_UPPER, BOUND_UPPER};
  for (int i = 0; i < 4; i++) put(base + i, key_at(base + i, 1 + i), {static_cast<Move>(0x100 + i), 10, 0, bounds[i], 0, 0});
  trans_store(key_at(base, 50), 0x0555, 10, BOUND_EXACT, 1);
  EXPECT_EQ(trans_entry_key(trans.entries[base + 2]), key_at(base, 50));
  TransHit hit;
  for (int i : {0, 1, 3}) EXPECT_TRUE(trans_probe(key_at(base + i, 1 + i), 0, hit)) << i;
}

TEST_F(TransTest, ClustersAreWholeCacheLines) {
  // Every index of a line of four maps to the same cluster, which starts on a
  // 64-byte boundary; the last masked index uses the last four entries of the
  // masked range and never the spare entries past it.
  const uint32_t last = trans.mask;
  const uint32_t first_of_last = last & ~3u;
  const int depths[4] = {10, 10, 10, 5};
  for (uint32_t i = 0; i < 4; i++)
    put(first_of_last + i, key_at(first_of_last + i, 7 + i), {static_cast<Move>(0x200 + i), depths[i], 0, BOUND_EXACT, 0, 0});
  HashKey k = key_at(last, 99);
  trans_store(k, 0x0ABC, 3, BOUND_EXACT, -8);
  // The shallowest entry of the cluster was replaced.
  EXPECT_EQ(trans_entry_key(trans.entries[first_of_last + 3]), k);
  for (uint32_t i = trans.mask + 1; i < trans.size; i++) EXPECT_EQ(trans_entry_key(trans.entries[i]), 0u) << i;
  TransHit hit;
  ASSERT_TRUE(trans_probe(k, 0, hit));
  EXPECT_EQ(hit.move, 0x0ABC);
  EXPECT_EQ(hit.value, -8);
  // Index 0 is untouched: nothing wrapped round to the start.
  EXPECT_EQ(trans_entry_key(trans.entries[0]), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(trans.entries) % 64, 0u);
  // A key whose index is not a multiple of four shares the line of four.
  HashKey k2 = key_at(first_of_last + 1, 123);
  trans_store(k2, 0x0DEF, 20, BOUND_LOWER, 5);
  bool found_in_line = false;
  for (uint32_t i = first_of_last; i < first_of_last + 4; i++)
    found_in_line |= trans_entry_key(trans.entries[i]) == k2;
  EXPECT_TRUE(found_in_line);
}

// ---- dates ----

TEST_F(TransTest, DateWrapsAfterSixteenSearches) {
  EXPECT_EQ(trans.date, 0);
  for (int d = 0; d < TRANS_DATES; d++) EXPECT_EQ(trans.age[d], (16 - d) % 16) << d;
  trans_store(key_at(3, 1), 0x001, 1, BOUND_EXACT, 0);
  for (int i = 1; i <= 16; i++) {
    trans_inc_date();
    EXPECT_EQ(trans.date, i % 16);
    EXPECT_EQ(trans_hashfull(), 0.0);
    for (int d = 0; d < TRANS_DATES; d++) ASSERT_EQ(trans.age[d], ((i - d) % 16 + 16) % 16) << i << " " << d;
  }
  EXPECT_EQ(trans.date, 0);
}

// ---- several threads on one cluster ----

namespace {

// What every store of the position with this tag writes: each position has
// contents of its own, so a probe can tell whose they are.
struct TagContents {
  Move move;
  int depth, bounds, value;
};

TagContents contents_of(uint32_t tag) {
  return {static_cast<Move>(0x1000 | (tag * 0x9E5u & 0x0FFF)), static_cast<int>(1 + tag % 60),
          static_cast<int>(1 + tag % 3), static_cast<int>((tag * 37u) % 2001) - 1000};
}

bool hit_belongs_to(const TransHit& hit, uint32_t tag) {
  TagContents c = contents_of(tag);
  return hit.move == c.move && hit.depth == c.depth && hit.bounds == c.bounds && hit.value == c.value;
}

}  // namespace

TEST(TransThreads, RacedEntriesAreNeverPairedWithAnotherPosition) {
  // Twelve positions on one cluster of four, stored and probed by four
  // threads at once: entries are replaced under the feet of probes and
  // same-key rewrites all the time. A probe may miss, but what it finds must
  // be the contents stored for that very position, during the race and after.
  trans_init();
  trans_alloc(16);
  const uint32_t base = 4096;
  constexpr int POSITIONS = 12;
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 200000;
  HashKey keys[POSITIONS];
  for (int j = 0; j < POSITIONS; j++) keys[j] = key_at(base + j % 4, 1000 + j);

  std::vector<long> wrong(THREADS, 0), found(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(12345 + t);
      for (int r = 0; r < ROUNDS; r++) {
        int j = static_cast<int>(rng() % POSITIONS);
        uint32_t tag = 1000 + j;
        if (rng() % 2) {
          TagContents c = contents_of(tag);
          trans_store(keys[j], c.move, c.depth, c.bounds, c.value);
        } else {
          TransHit hit;
          if (trans_probe(keys[j], 0, hit)) {
            found[t]++;
            if (!hit_belongs_to(hit, tag)) wrong[t]++;
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  long wrong_total = 0, found_total = 0;
  for (int t = 0; t < THREADS; t++) {
    wrong_total += wrong[t];
    found_total += found[t];
  }
  EXPECT_GT(found_total, 0);
  EXPECT_EQ(wrong_total, 0) << "of " << found_total << " probes that found an entry";
  // What the race left behind is whole, too.
  for (int j = 0; j < POSITIONS; j++) {
    TransHit hit;
    if (trans_probe(keys[j], 0, hit)) {
      EXPECT_TRUE(hit_belongs_to(hit, 1000 + j)) << "position " << j;
    }
  }
  trans_clear();
}

// The table of moves other threads are searching now: a mark is seen for
// exactly its node and move, freed by its own thread, and a slot taken over
// by another mark is left to that one.
#include <gtest/gtest.h>

#include "smp/busy.h"

namespace {

TEST(BusyTable, MarkIsSeenForItsNodeAndMoveOnly) {
  busy_clear();
  const HashKey node = 0x0123456789ABCDEFULL, other_node = 0x0F1E2D3C4B5A6978ULL;
  const Move m = 0x0C1C, other_move = 0x0D1D;
  EXPECT_FALSE(busy_is_marked(node, m));
  const uint64_t word = busy_mark(node, m);
  EXPECT_TRUE(busy_is_marked(node, m));
  EXPECT_FALSE(busy_is_marked(node, other_move)) << "another move of the same node";
  EXPECT_FALSE(busy_is_marked(other_node, m)) << "the same move at another node";
  busy_unmark(word);
  EXPECT_FALSE(busy_is_marked(node, m));
}

TEST(BusyTable, UnmarkLeavesASlotAnotherMarkHasTaken) {
  busy_clear();
  // Keys that differ in their lowest bit mix to words that differ only
  // there, and so share a slot.
  const HashKey first = 0x7777000011112222ULL, second = first ^ 1;
  const Move m = 0x0C1C;
  const uint64_t mine = busy_mark(first, m);
  const uint64_t theirs = busy_mark(second, m);
  ASSERT_NE(mine, theirs);
  EXPECT_FALSE(busy_is_marked(first, m)) << "the newer mark took the slot";
  busy_unmark(mine);
  EXPECT_TRUE(busy_is_marked(second, m)) << "freeing an old mark must not free the newer one";
  busy_unmark(theirs);
  EXPECT_FALSE(busy_is_marked(second, m));
}

TEST(BusyTable, ClearFreesEveryMark) {
  busy_clear();
  for (Move m = 1; m < 200; m++) busy_mark(0xABCDEF0012345678ULL + m * 7919, m);
  busy_clear();
  for (Move m = 1; m < 200; m++) EXPECT_FALSE(busy_is_marked(0xABCDEF0012345678ULL + m * 7919, m));
}

}  // namespace

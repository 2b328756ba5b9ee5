// Reach sets from the tables against a walk over the squares, on
// random and on hand-picked occupancies.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "board/reach.h"

namespace {

// The walk: from (file, rank) step by step in each direction until the edge
// or the first occupied square, which is included.
uint64_t reach_by_walks(uint64_t occ, int s64, const int (&dirs)[4][2]) {
  uint64_t reach = 0;
  for (const auto& d : dirs) {
    int f = s64 % 8 + d[0], r = s64 / 8 + d[1];
    for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
      uint64_t bit = uint64_t{1} << (8 * r + f);
      reach |= bit;
      if (occ & bit) break;
    }
  }
  return reach;
}

constexpr int DIAGONAL_STEPS[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int LINE_STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

void expect_walks(uint64_t occ) {
  for (int s = 0; s < 64; s++) {
    ASSERT_EQ(reach_bishop(occ, s), reach_by_walks(occ, s, DIAGONAL_STEPS)) << std::hex << occ << " " << s;
    ASSERT_EQ(reach_rook(occ, s), reach_by_walks(occ, s, LINE_STEPS)) << std::hex << occ << " " << s;
  }
}

}  // namespace

TEST(Reach, SlidersMatchTheWalksOnChosenBoards) {
  expect_walks(0);                        // empty: every line to its edge
  expect_walks(~uint64_t{0});             // full: one square each way
  expect_walks(0xFF818181818181FFULL);    // the rim only
  expect_walks(0x007E7E7E7E7E7E00ULL);    // everything but the rim
  expect_walks(0xAA55AA55AA55AA55ULL);    // one colour of squares
  expect_walks(0x8100000000000081ULL);    // the corners
  // The start position's men.
  expect_walks(0xFFFF00000000FFFFULL);
  // Two examples by hand: a rook on d4 with men on d6, b4 and d1 reaches
  // d5, d6, c4, b4, e4..h4, d3, d2, d1; a bishop on c1 with a man on e3
  // reaches b2, a3, d2, e3.
  const int d4 = 3 + 8 * 3, c1 = 2;
  uint64_t occ = (uint64_t{1} << (3 + 8 * 5)) | (uint64_t{1} << (1 + 8 * 3)) | (uint64_t{1} << 3);
  uint64_t rook = 0;
  for (int sq : {3 + 8 * 4, 3 + 8 * 5, 2 + 8 * 3, 1 + 8 * 3, 4 + 8 * 3, 5 + 8 * 3, 6 + 8 * 3, 7 + 8 * 3, 3 + 8 * 2,
                 3 + 8 * 1, 3})
    rook |= uint64_t{1} << sq;
  EXPECT_EQ(reach_rook(occ | (uint64_t{1} << d4), d4), rook);
  uint64_t bishop = (uint64_t{1} << 9) | (uint64_t{1} << 16) | (uint64_t{1} << 11) | (uint64_t{1} << 20);
  EXPECT_EQ(reach_bishop((uint64_t{1} << 20) | (uint64_t{1} << c1), c1), bishop);
}

TEST(Reach, KnightJumpsAndKingStepsByDistance) {
  // A knight jumps to the squares at distance one by two (squared distance
  // 5), a king steps to those at squared distance 1 or 2.
  for (int s = 0; s < 64; s++) {
    uint64_t knight = 0, king = 0;
    for (int t = 0; t < 64; t++) {
      int df = t % 8 - s % 8, dr = t / 8 - s / 8;
      if (df * df + dr * dr == 5) knight |= uint64_t{1} << t;
      if (df * df + dr * dr == 1 || df * df + dr * dr == 2) king |= uint64_t{1} << t;
    }
    EXPECT_EQ(reach_knight(s), knight) << s;
    EXPECT_EQ(reach_king(s), king) << s;
  }
  EXPECT_EQ(__builtin_popcountll(reach_knight(0)), 2);       // a1: b3, c2
  EXPECT_EQ(__builtin_popcountll(reach_knight(27)), 8);      // d4
  EXPECT_EQ(__builtin_popcountll(reach_king(0)), 3);         // a1: a2, b1, b2
  EXPECT_EQ(__builtin_popcountll(reach_king(27)), 8);        // d4
}

TEST(Reach, SlidersMatchTheWalksOnRandomBoards) {
  std::mt19937_64 rng(20261222);
  for (int i = 0; i < 3000; i++) {
    // Sparse and dense boards alike: the AND of one to three random words.
    uint64_t occ = rng();
    for (int k = static_cast<int>(rng() % 3); k > 0; k--) occ &= rng();
    expect_walks(occ);
    // And dense ones: the OR of two.
    expect_walks(occ | rng());
  }
}

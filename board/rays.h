// Occupancy sets and rays: the board's occupied squares as one 64-bit set
// (bit = 64-index, a1 = 0) and, per square and direction, the set of squares
// a slider sees up to the board's edge on an empty board.
//
// The mailbox walks a ray square by square, and the loop ends after a number
// of steps the processor cannot foresee; the mispredicted exit costs more than
// the walk. With the set the first man on a ray is one bit scan and the
// empty squares before him one population count, both without a branch. The
// position keeps the set (with White's men and the pawns) through make and
// unmake, a few bit operations per move; the generators and the evaluation
// read it at nearly every node.
//
// Directions are numbered in the order of the queen's delta set
// (-17, -16, -15, -1, 1, 15, 16, 17): the bishop's are 0, 2, 5, 7 and the
// rook's 1, 3, 4, 6, each in the order of its own delta set. Directions 0..3
// run towards lower squares, 4..7 towards higher ones.
#pragma once

#include <cstdint>

#include "board/position.h"

constexpr int RAY_FILE_STEP[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int RAY_RANK_STEP[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int RAYS_BISHOP[4] = {0, 2, 5, 7};
constexpr int RAYS_ROOK[4] = {1, 3, 4, 6};
constexpr int RAYS_QUEEN[8] = {0, 1, 2, 3, 4, 5, 6, 7};

struct RayTable {
  uint64_t mask[8][64];  // squares from the square (excluded) to the board's edge
};

constexpr RayTable ray_table_build() {
  RayTable t{};
  for (int dir = 0; dir < 8; dir++)
    for (int sq = 0; sq < 64; sq++) {
      uint64_t m = 0;
      int f = sq % 8 + RAY_FILE_STEP[dir], r = sq / 8 + RAY_RANK_STEP[dir];
      for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += RAY_FILE_STEP[dir], r += RAY_RANK_STEP[dir])
        m |= uint64_t{1} << (8 * r + f);
      t.mask[dir][sq] = m;
    }
  return t;
}
inline constexpr RayTable RAYS = ray_table_build();

// 64-index of the first man among hit (the occupied squares of a ray in
// direction dir); any square when hit is empty, which the caller must test.
// The highest set bit is written 63 ^ clz, not 63 - clz (the same for
// 0..63): the compiler then takes the bit scan's own result instead of
// turning it into a count and back.
inline int ray_first(uint64_t hit, int dir) {
  return dir >= 4 ? __builtin_ctzll(hit | (uint64_t{1} << 63)) : 63 ^ __builtin_clzll(hit | 1);
}

// The squares of a ray in direction dir before its first man (all of them
// when hit, the ray's occupied squares, is empty).
inline uint64_t ray_before_first(uint64_t ray, uint64_t hit, int dir) {
  if (dir >= 4) return ray & ((hit & (0 - hit)) - 1);
  return hit ? ray & ~((uint64_t{2} << (63 ^ __builtin_clzll(hit))) - 1) : ray;
}

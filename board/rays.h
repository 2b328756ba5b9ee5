// Occupancy sets and rays: the board's occupied squares as one 64-bit set
// (bit = 64-index, a1 = 0) and, per square and direction, the set of squares
// a slider sees up to the board's edge on an empty board.
//
// The mailbox walks a ray square by square, and the loop ends after a number
// of steps the processor cannot foresee; the mispredicted exit costs more than
// the walk. With the set the first man on a ray is one bit scan and the
// empty squares before him one population count, both without a branch. The
// set is not kept by make/unmake (most nodes would never read it): it is
// taken from the cells when wanted, eight 16-byte rows compared at once; the
// evaluation's mobility takes White's men with it, two ranks per vector.
//
// Directions are numbered in the order of the queen's delta set
// (-17, -16, -15, -1, 1, 15, 16, 17): the bishop's are 0, 2, 5, 7 and the
// rook's 1, 3, 4, 6, each in the order of its own delta set. Directions 0..3
// run towards lower squares, 4..7 towards higher ones.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Occupied squares: each rank of the mailbox is one 16-byte row with the
// board's files at bytes 4..11.
inline uint64_t occupied_set(const Position& pos) {
  uint64_t occ = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 8; r++) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos.cells + 16 * (RANK_1 + r)));
    unsigned empty = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(row, zero)));
    occ |= static_cast<uint64_t>((~empty >> FILE_A) & 0xFF) << (8 * r);
  }
#else
  for (int i = 0; i < 64; i++)
    if (pos.cells[16 * (RANK_1 + i / 8) + FILE_A + i % 8] != EMPTY) occ |= uint64_t{1} << i;
#endif
  return occ;
}

// Occupied squares and White's men among them, in one pass over two ranks
// at a time: each code carries its colour's bit (White 1, Black 2), which
// EMPTY lacks. With WithPiece, the squares holding the code piece (one
// side's pawns, say) as well, from the same loads.
template <bool WithPiece>
inline void occupied_sets_of(const Position& pos, uint64_t& occ, uint64_t& white, Piece piece, uint64_t& of_piece) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), white_bit = _mm_set1_epi8(1);
  const __m128i code = _mm_set1_epi8(static_cast<char>(piece));
  uint64_t empty = 0;
  white = of_piece = 0;
  for (int r = 0; r < 8; r += 2) {
    const uint8_t* row = pos.cells + 16 * (RANK_1 + r) + FILE_A;
    const __m128i ranks = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 16)));
    empty |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ranks, zero)))) << (8 * r);
    white |= static_cast<uint64_t>(static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(ranks, white_bit), white_bit))))
             << (8 * r);
    if constexpr (WithPiece)
      of_piece |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ranks, code))))
                  << (8 * r);
  }
  occ = ~empty;
#else
  occ = white = of_piece = 0;
  for (int i = 0; i < 64; i++) {
    Piece p = pos.cells[16 * (RANK_1 + i / 8) + FILE_A + i % 8];
    if (p != EMPTY) occ |= uint64_t{1} << i;
    if (p & 1) white |= uint64_t{1} << i;
    if (WithPiece && p == piece) of_piece |= uint64_t{1} << i;
  }
#endif
}

inline void occupied_sets(const Position& pos, uint64_t& occ, uint64_t& white) {
  uint64_t unused;
  occupied_sets_of<false>(pos, occ, white, EMPTY, unused);
}

inline void occupied_sets(const Position& pos, uint64_t& occ, uint64_t& white, Piece piece, uint64_t& of_piece) {
  occupied_sets_of<true>(pos, occ, white, piece, of_piece);
}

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

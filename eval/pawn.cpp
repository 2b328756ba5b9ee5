#include "eval/pawn.h"

#include <cstdlib>
#include <cstring>

#include "eval/weights.h"
#include "shell/output.h"
#include "shell/resources.h"

EvalCache<PawnInfo> pawn_cache[MAX_THREADS];

namespace {

// Penalties and bonuses, opening / endgame. A weakness on a file without
// enemy pawns is easier to attack (rooks), so isolated and backward pawns
// cost more in the opening when the file is open.
constexpr int DOUBLED_OP = -10, DOUBLED_EG = -20;
constexpr int ISOLATED_CLOSED_OP = -10, ISOLATED_CLOSED_EG = -20;
constexpr int ISOLATED_OPEN_OP = -20, ISOLATED_OPEN_EG = -20;
constexpr int BACKWARD_CLOSED_OP = -8, BACKWARD_CLOSED_EG = -10;
constexpr int BACKWARD_OPEN_OP = -16, BACKWARD_OPEN_EG = -10;

// Every pawn of a colour at once. The colour's pawns and the enemy's are
// taken as 64-bit sets seen from the colour's side (Black's turned over by a
// byte swap, which mirrors the ranks), so "ahead" is always up the board:
// each rule of a single pawn becomes a set of the pawns it holds for, and
// the scores are population counts of those sets. Only the candidates, few
// and rarely more than one or two, are looked at one by one.

constexpr uint64_t FILE_A_SET = 0x0101010101010101ULL;
constexpr uint64_t FILE_H_SET = FILE_A_SET << 7;
constexpr uint64_t SECOND_RANK_SET = 0xFF00ULL;

// The squares strictly ahead of (north) or behind (south) the men of x on
// their files.
inline uint64_t north_of(uint64_t x) {
  x <<= 8;
  x |= x << 8;
  x |= x << 16;
  return x | x << 32;
}
inline uint64_t south_of(uint64_t x) {
  x >>= 8;
  x |= x >> 8;
  x |= x >> 16;
  return x | x >> 32;
}
// The squares beside the men of x on their rank.
inline uint64_t beside(uint64_t x) { return ((x << 1) & ~FILE_A_SET) | ((x >> 1) & ~FILE_H_SET); }
// The files that hold a man of x, as the bits 0..7 of a byte.
inline int files_of(uint64_t x) {
  x |= x >> 32;
  x |= x >> 16;
  x |= x >> 8;
  return static_cast<int>(x & 0xFF);
}

struct PawnSums {
  int opening, endgame;
};

// The structure of the pawns own against the pawns opp, both seen from the
// side of own (its pawns move up): fills that side's flags, passed files
// and single-pawn square and returns its scores.
PawnSums pawn_side(uint64_t own, uint64_t opp, uint8_t& flags, uint8_t& passed_files, uint8_t& single_pawn) {
  const uint64_t all = own | opp;
  const uint64_t own_beside = beside(own), opp_beside = beside(opp);
  // Files beside a file with an own pawn: a pawn outside them is isolated.
  const uint64_t own_neighbour_files = north_of(own_beside) | south_of(own_beside) | own_beside;

  const uint64_t doubled = own & north_of(own);  // an own pawn behind it on its file
  const uint64_t open = own & ~south_of(all);    // no pawn ahead on its file
  const uint64_t isolated = own & ~own_neighbour_files;
  // Backward: no neighbour level with or behind it, and it cannot safely
  // step up to one a rank (from its second rank also two ranks) ahead.
  const uint64_t unsupported = own & ~isolated & ~(north_of(own_beside) | own_beside);
  const uint64_t neighbour_one_ahead = unsupported & (own_beside >> 8);
  const uint64_t neighbour_two_ahead = unsupported & ~neighbour_one_ahead & SECOND_RANK_SET & (own_beside >> 16);
  const uint64_t stopped_one = (all >> 8) | (opp_beside >> 8) | (opp_beside >> 16);
  const uint64_t stopped_two = stopped_one | (all >> 16) | (opp_beside >> 24);
  const uint64_t backward = (neighbour_one_ahead & stopped_one) | (neighbour_two_ahead & stopped_two) |
                            (unsupported & ~neighbour_one_ahead & ~neighbour_two_ahead);
  // Passed: open, and no enemy pawn ahead on a neighbouring file.
  const uint64_t passed = open & ~south_of(opp_beside);

  const int n_open_isolated = __builtin_popcountll(isolated & open);
  const int n_open_backward = __builtin_popcountll(backward & open);
  const int n_doubled = __builtin_popcountll(doubled);
  const int n_isolated = __builtin_popcountll(isolated), n_backward = __builtin_popcountll(backward);
  PawnSums sums;
  sums.opening = DOUBLED_OP * n_doubled + ISOLATED_OPEN_OP * n_open_isolated +
                 ISOLATED_CLOSED_OP * (n_isolated - n_open_isolated) + BACKWARD_OPEN_OP * n_open_backward +
                 BACKWARD_CLOSED_OP * (n_backward - n_open_backward);
  sums.endgame = DOUBLED_EG * n_doubled + ISOLATED_OPEN_EG * n_open_isolated +
                 ISOLATED_CLOSED_EG * (n_isolated - n_open_isolated) + BACKWARD_OPEN_EG * n_open_backward +
                 BACKWARD_CLOSED_EG * (n_backward - n_open_backward);

  // Candidate: its neighbours can support its advance against the enemy
  // pawns that guard its path, both in number and right now.
  for (uint64_t men = open & ~passed; men; men &= men - 1) {
    const int s = __builtin_ctzll(men), rank = s >> 3;
    const uint64_t files = beside(FILE_A_SET << (s & 7));
    const uint64_t at_or_below = ~0ULL >> (56 - 8 * rank);  // ranks 0 .. rank
    const uint64_t rank_below = (0xFFULL << (8 * rank)) >> 8, rank_above = (0xFFULL << (8 * rank)) << 8;
    int support = __builtin_popcountll(own & files & at_or_below) - __builtin_popcountll(opp & files & ~at_or_below);
    int immediate = __builtin_popcountll(own & files & rank_below) - __builtin_popcountll(opp & files & rank_above);
    if (support >= 0 && immediate >= 0) {
      int factor = PASSED_RANK_FACTOR[RANK_1 + rank];
      sums.opening += 5 + (50 * factor + 128) / 256;
      sums.endgame += 10 + (100 * factor + 128) / 256;
    }
  }

  flags = (own & SECOND_RANK_SET) ? PF_SECOND_RANK : 0;
  passed_files = static_cast<uint8_t>(files_of(passed));
  // All pawns on one file, the rearmost without an enemy pawn ahead of it on
  // a neighbouring file: the most advanced one.
  single_pawn = 0;
  const int own_files = files_of(own);
  if (own_files != 0 && (own_files & (own_files - 1)) == 0) {
    const int rear = __builtin_ctzll(own), front = 63 - __builtin_clzll(own);
    const uint64_t above_rear = ~(~0ULL >> (56 - 8 * (rear >> 3)));
    if ((opp & own_neighbour_files & above_rear) == 0)
      single_pawn = static_cast<uint8_t>((RANK_1 + (front >> 3)) * 16 + FILE_A + (front & 7));
  }
  return sums;
}

}  // namespace

void pawn_compute(PawnInfo& info, const Position& pos) {
  const uint64_t white = pos.pawns & pos.white, black = pos.pawns & ~pos.white;
  PawnSums w = pawn_side(white, black, info.flags[WHITE], info.passed_files[WHITE], info.single_pawn[WHITE]);
  PawnSums b = pawn_side(__builtin_bswap64(black), __builtin_bswap64(white), info.flags[BLACK],
                         info.passed_files[BLACK], info.single_pawn[BLACK]);
  info.opening = static_cast<int16_t>(weight_scale(w.opening - b.opening, weight_pawn_structure));
  info.endgame = static_cast<int16_t>(weight_scale(w.endgame - b.endgame, weight_pawn_structure));
}

void pawn_tables_reset() {
  pawn_init_weights();
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_free(pawn_cache[t]);
}

void pawn_tables_alloc() {
  // A thread whose table cannot be allocated computes every record afresh.
  for (ThreadId t = 0; t < thread_count && t < MAX_THREADS; t++) cache_alloc(pawn_cache[t], PAWN_CACHE_SIZE);
}

void pawn_tables_clear() {
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_clear(pawn_cache[t]);
}

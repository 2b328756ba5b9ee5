#include "eval/king.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "eval/weights.h"

// The shelter and storm of one file as tables indexed by its pawn mask: the
// shelter of an own file for a king on its first or second rank (36 without
// an own pawn at or in front of the king's rank, 0 for a pawn on the second
// rank, 11 for one on the third, more beyond), and the storm of the enemy
// pawns advancing on it toward the king.
int8_t king_shelter_file[2][256];
int8_t king_storm_file[256];

namespace {

// The squares from which a knight reaches the king's zone, by the king's
// square: a knight attacks it when its square is in the set.
uint64_t knight_zone_from[64];

// The king-zone walks of the sliders reduced to what a position can change.
// For a defending king on K and a slider on S, each zone ray of the slider
// (at most two) either never counts on this placement (it leaves the board
// before it comes close enough), or counts exactly when a fixed run of cells
// between S and the zone is empty. That run is stored as a set of squares,
// so the attack is one test of the occupancy per ray, with neither a walk
// nor a branch: (occupied & run) == 0. A ray that can never count stores
// S's own square, which the slider itself always occupies; a ray whose first
// cell already counts stores the empty set.
struct ZoneRuns {
  uint64_t run[2];
};
ZoneRuns zone_runs[3][64][64];  // bishop, rook, queen; by K64, then S64

// Does the slider reach the king's zone along one of its rays?
inline bool slider_reaches_zone(const ZoneRuns& z, uint64_t occupied) {
  return ((occupied & z.run[0]) == 0) | ((occupied & z.run[1]) == 0);
}

// The men of the attacker that stand in the defender's half: ranks 5 to 8
// for a White attacker, 1 to 4 for a Black one.
constexpr uint64_t ATTACKER_HALF[2] = {0xFFFFFFFF00000000ULL, 0x00000000FFFFFFFFULL};

// The sliders of one kind (bishop 0, rook 1, queen 2) of the attacker, as a
// set: how many of them reach the king's zone. The kind's table is known, so
// each man costs a bit scan and one table entry.
template <int Slider>
inline int sliders_reaching_zone(uint64_t occupied, uint64_t men, Square king) {
  const ZoneRuns* runs = zone_runs[Slider][square_to_64[king]];
  int reached = 0;
  for (; men; men &= men - 1) reached += slider_reaches_zone(runs[__builtin_ctzll(men)], occupied);
  return reached;
}

// The attack on colour C's king; the colour is a constant in each copy.
template <Colour C>
inline int attack_penalty(const Position& pos) {
  constexpr Colour c = C;
  const uint64_t occupied = pos.occupied;
  constexpr Colour o = c ^ 1;
  Square king = pos.piece_list[c][0];
  // The attacker's men of each kind come straight from the position's sets.
  // Which of them stand in the defender's half, and which knights jump into
  // the zone, are population counts; only the sliders test their zone rays
  // man by man.
  const uint64_t theirs = attack_colour_set(pos, o);
  const uint64_t queens = pos.kind_sets[KIND_QUEEN - 1] & theirs, rooks = pos.kind_sets[KIND_ROOK - 1] & theirs;
  const uint64_t bishops = pos.kind_sets[KIND_BISHOP - 1] & theirs, knights = board_knights(pos) & theirs;
  const int queens_in = sliders_reaching_zone<2>(occupied, queens, king);
  const int rooks_in = sliders_reaching_zone<1>(occupied, rooks, king);
  const int bishops_in = sliders_reaching_zone<0>(occupied, bishops, king);
  const int knights_in = __builtin_popcountll(knights & knight_zone_from[square_to_64[king]]);

  // The weights are constants: the sums below are shifts and adds.
  constexpr int wq = KING_ATTACK_QUEEN, wr = KING_ATTACK_ROOK, wb = KING_ATTACK_BISHOP, wn = KING_ATTACK_KNIGHT;
  const uint64_t half = ATTACKER_HALF[o];
  const int q_half = __builtin_popcountll(queens & half), r_half = __builtin_popcountll(rooks & half);
  const int b_half = __builtin_popcountll(bishops & half), n_half_knights = __builtin_popcountll(knights & half);
  const int n_half = q_half + r_half + b_half + n_half_knights;
  // Many promoted pieces could exceed the curves; the curves end flat.
  int w_half = wq * q_half + wr * r_half + wb * b_half + wn * n_half_knights;
  if (w_half > 31) w_half = 31;
  int penalty = KING_ATTACK_SUM_CURVE[w_half] * KING_ATTACK_COUNT_CURVE[n_half] / 256;
  const int n_att = queens_in + rooks_in + bishops_in + knights_in;
  if (n_att >= 2) {
    int w_att = wq * queens_in + wr * rooks_in + wb * bishops_in + wn * knights_in;
    int part = w_att * 20 * KING_ATTACK_SCALE[n_att] / 256;
    if (weight_king_attack != 256) part = part * weight_king_attack / 256;
    penalty += part;
  }
  return penalty;
}

}  // namespace

void king_attack_penalties(const Position& pos, const MaterialInfo& mat, int& white, int& black) {
  white = (mat.cflags[WHITE] & CF_KING_DANGER) ? attack_penalty<WHITE>(pos) : 0;
  black = (mat.cflags[BLACK] & CF_KING_DANGER) ? attack_penalty<BLACK>(pos) : 0;
}

void king_init_tables() {
  for (int mask = 0; mask < 256; mask++) {
    for (int kr = RANK_1; kr <= RANK_2; kr++) {
      int sh = 11 - bits_first_rank[mask & rank_bit_ge[kr]];
      king_shelter_file[kr - RANK_1][mask] = static_cast<int8_t>(36 - sh * sh);
    }
    int last = bits_last_rank[mask];
    king_storm_file[mask] = static_cast<int8_t>(last == RANK_4 ? 10 : last == RANK_5 ? 30 : last == RANK_6 ? 60 : 0);
  }
  for (int k64 = 0; k64 < 64; k64++) {
    knight_zone_from[k64] = 0;
    for (int s64 = 0; s64 < 64; s64++)
      if (s64 != k64 && king_zone_offsets(0, square_from_64[k64] - square_from_64[s64])[0] != 0)
        knight_zone_from[k64] |= uint64_t{1} << s64;
  }
  // Each slider ray walked once per placement on a board whose cells are
  // all taken to be empty: the cells passed before the walk counts are the
  // run that must be empty on a real board.
  for (int cls = 1; cls <= 3; cls++)
    for (int k64 = 0; k64 < 64; k64++)
      for (int s64 = 0; s64 < 64; s64++) {
        Square K = square_from_64[k64], S = square_from_64[s64];
        uint64_t never = uint64_t{1} << s64;
        ZoneRuns& z = zone_runs[cls - 1][k64][s64];
        z.run[0] = z.run[1] = never;
        if (K == S) continue;
        const int* offsets = king_zone_offsets(cls, K - S);
        for (int r = 0; r < 2 && offsets[r]; r++) {
          int step = delta_slider_step(offsets[r]);
          uint64_t run = 0;
          for (Square x = S + step;; x += step) {
            int d = square_distance(K, x);
            bool on = square_is_on_board(x);
            // Within two squares of the king a queen counts on or beside
            // the board, a rook on the board; within one square every
            // slider counts.
            if (d <= 2 && (cls == 3 || (on && cls == 2) || d <= 1)) {
              z.run[r] = run;
              break;
            }
            if (!on) break;
            run |= uint64_t{1} << square_to_64[x];
          }
        }
      }
}

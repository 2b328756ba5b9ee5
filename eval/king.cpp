#include "eval/king.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "eval/weights.h"

namespace {

constexpr int KING_LEFT_HOME_PENALTY = 50;
constexpr int FULL_SHELTER_PENALTY = 17;  // all three shelter pawns at home: still a little exposed

// The shelter and storm of one file as tables indexed by its pawn mask: the
// shelter of an own file for a king on its first or second rank (36 without
// an own pawn at or in front of the king's rank, 0 for a pawn on the second
// rank, 11 for one on the third, more beyond), and the storm of the enemy
// pawns advancing on it toward the king.
int8_t shelter_file[2][256];
int8_t storm_file[256];

// The king-zone walks reduced to what a position can change: for each
// attacker class and difference K - S, whether any walk can reach the zone
// and, per slider ray, its step and how many cells before the zone must be
// empty. Along one ray the square distance to the king depends only on
// K - S, so the first square close enough to count is known in advance; a
// rook reaching a cell two squares from the king counts only when that cell
// is on the board. The walk then reads the cells alone.
constexpr uint8_t ZONE_EDGE_CHECK = 0x80;  // in ZoneRay::clear: the rook's on-board test at the zone cell

struct ZoneRay {
  int8_t step;    // 0 after the last ray
  uint8_t clear;  // cells to find empty, with ZONE_EDGE_CHECK
};

// Bits of zone_reach: 1 << (piece code >> 4), so knight, bishop, rook and
// queen each have their own.
constexpr unsigned ZONE_KNIGHT = 1u << (WHITE_KNIGHT >> 4);
constexpr unsigned ZONE_BISHOP = 1u << (WHITE_BISHOP >> 4);
constexpr unsigned ZONE_ROOK = 1u << (WHITE_ROOK >> 4);
constexpr unsigned ZONE_QUEEN = 1u << (WHITE_QUEEN >> 4);
static_assert(ZONE_QUEEN < 256 && ZONE_KNIGHT != ZONE_BISHOP && ZONE_BISHOP != ZONE_ROOK);

uint8_t zone_reach[239];
ZoneRay zone_rays[3][239][3];  // bishop, rook, queen

// Does the slider on s reach the king's zone along one of its rays?
bool slider_reaches_zone(const Position& pos, Square s, const ZoneRay* ray) {
  for (; ray->step; ray++) {
    int step = ray->step, n = ray->clear & ~ZONE_EDGE_CHECK;
    Square x = s + step;
    for (; n > 0 && pos.cells[x] == EMPTY; n--) x += step;
    if (n == 0 && (!(ray->clear & ZONE_EDGE_CHECK) || square_is_on_board(x))) return true;
  }
  return false;
}

struct AttackSums {
  int n_half = 0, w_half = 0, n_att = 0, w_att = 0;
};

// One run of the attacker's piece list, all of one kind (Slider: bishop 0,
// rook 1, queen 2, or -1 for knights), so the kind's weight and zone bit are
// known and no man's code is read. A man in the defender's half is one whose
// cell has bit 7 (ranks 5 to 8) for a White attacker, clear for a Black one.
template <int Slider>
inline const int* attack_run(const Position& pos, const int* s, int count, Colour o, Square king, int weight,
                             AttackSums& sums) {
  constexpr unsigned bit = Slider < 0 ? ZONE_KNIGHT : Slider == 0 ? ZONE_BISHOP : Slider == 1 ? ZONE_ROOK : ZONE_QUEEN;
  for (const int* end = s + count; s < end; s++) {
    Square sq = *s;
    int half = ((sq >> 7) & 1) ^ o;
    sums.n_half += half;
    sums.w_half += half * weight;
    int d = king - sq + DELTA_OFFSET;
    if (Slider < 0) {
      int reach = (zone_reach[d] & bit) != 0;
      sums.n_att += reach;
      sums.w_att += reach * weight;
    } else if ((zone_reach[d] & bit) && slider_reaches_zone(pos, sq, zone_rays[Slider][d])) {
      sums.n_att++;
      sums.w_att += weight;
    }
  }
  return s;
}

int king_attack_penalty(const Position& pos, Colour c) {
  Colour o = c ^ 1;
  Square king = pos.piece_list[c][0];
  // The attacker's list holds its king, then its queens, rooks, bishops and
  // knights in runs whose lengths are the piece counts.
  AttackSums sums;
  const int* s = pos.piece_list[o] + 1;
  s = attack_run<2>(pos, s, pos.type_count[INDEX_WQ + o], o, king, king_attack_weight[WHITE_QUEEN], sums);
  s = attack_run<1>(pos, s, pos.type_count[INDEX_WR + o], o, king, king_attack_weight[WHITE_ROOK], sums);
  s = attack_run<0>(pos, s, pos.type_count[INDEX_WB + o], o, king, king_attack_weight[WHITE_BISHOP], sums);
  attack_run<-1>(pos, s, pos.type_count[INDEX_WN + o], o, king, king_attack_weight[WHITE_KNIGHT], sums);
  // Many promoted pieces could exceed the curves; the curves end flat.
  int w_half = sums.w_half > 31 ? 31 : sums.w_half;
  int penalty = KING_ATTACK_SUM_CURVE[w_half] * KING_ATTACK_COUNT_CURVE[sums.n_half] / 256;
  if (sums.n_att >= 2) {
    int part = sums.w_att * 20 * KING_ATTACK_SCALE[sums.n_att] / 256;
    if (weight_king_attack != 256) part = part * weight_king_attack / 256;
    penalty += part;
  }
  return penalty;
}

}  // namespace

void king_init_tables() {
  for (int mask = 0; mask < 256; mask++) {
    for (int kr = RANK_1; kr <= RANK_2; kr++) {
      int sh = 11 - bits_first_rank[mask & rank_bit_ge[kr]];
      shelter_file[kr - RANK_1][mask] = static_cast<int8_t>(36 - sh * sh);
    }
    int last = bits_last_rank[mask];
    storm_file[mask] = static_cast<int8_t>(last == RANK_4 ? 10 : last == RANK_5 ? 30 : last == RANK_6 ? 60 : 0);
  }
  constexpr unsigned class_bit[4] = {ZONE_KNIGHT, ZONE_BISHOP, ZONE_ROOK, ZONE_QUEEN};
  for (int d = -DELTA_OFFSET; d <= DELTA_OFFSET; d++) {
    uint8_t reach = 0;
    for (int cls = 0; cls < 4; cls++) {
      const int* offsets = king_zone_offsets(cls, d);
      if (offsets[0] != 0) reach |= static_cast<uint8_t>(class_bit[cls]);
      if (cls == 0) continue;
      ZoneRay* rays = zone_rays[cls - 1][d + DELTA_OFFSET];
      int n = 0;
      for (const int* o = offsets; *o; o++) {
        // The walk from S along the step of o meets a square close to K
        // (d = K - S) after k steps; square x - K = k * step - d.
        int step = delta_slider_step(*o);
        int near = cls == 1 ? 1 : 2;  // a bishop must reach a square next to the king
        int k = 1;
        while (k < 7 && square_distance(k * step - d) > near) k++;
        bool edge_check = cls == 2 && square_distance(k * step - d) == 2;
        rays[n++] = ZoneRay{static_cast<int8_t>(step), static_cast<uint8_t>((k - 1) | (edge_check ? ZONE_EDGE_CHECK : 0))};
      }
      rays[n] = ZoneRay{0, 0};
    }
    zone_reach[d + DELTA_OFFSET] = reach;
  }
}

int eval_king_shelter(const Position& pos, const MaterialInfo& mat, Colour c) {
  if (!(mat.cflags[c] & CF_KING_DANGER)) return 0;
  Square king = pos.piece_list[c][0];
  int kf = square_file(king);
  int kr = square_relative_rank(king, c);
  int penalty;
  if (kr > RANK_2) {
    penalty = KING_LEFT_HOME_PENALTY;
  } else {
    const int8_t* shelter = shelter_file[kr - RANK_1];
    const int* own = pos.pawn_files[c];
    const int* opp = pos.pawn_files[c ^ 1];
    penalty = 2 * shelter[own[kf]];
    if (kf != FILE_A) penalty += shelter[own[kf - 1]];
    if (kf != FILE_H) penalty += shelter[own[kf + 1]];
    if (penalty == 0) penalty = FULL_SHELTER_PENALTY;
    // The files beside the board hold no pawns and so no storm.
    penalty += storm_file[opp[kf - 1]] + storm_file[opp[kf]] + storm_file[opp[kf + 1]];
  }
  if (weight_king_safety != 256) penalty = penalty * weight_king_safety / 256;
  return penalty;
}

void eval_king_shelters(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm side[2]) {
  int white = eval_king_shelter(pos, mat, WHITE);
  int black = eval_king_shelter(pos, mat, BLACK);
  side[WHITE] = EvalTerm{-white, 0};
  side[BLACK] = EvalTerm{-black, 0};
  op += black - white;
}

void eval_king_attack(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm side[2]) {
  int white = (mat.cflags[WHITE] & CF_KING_DANGER) ? king_attack_penalty(pos, WHITE) : 0;
  int black = (mat.cflags[BLACK] & CF_KING_DANGER) ? king_attack_penalty(pos, BLACK) : 0;
  side[WHITE] = EvalTerm{-white, 0};
  side[BLACK] = EvalTerm{-black, 0};
  op += black - white;
}

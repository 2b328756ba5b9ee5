#include "eval/king.h"

#include "board/attack.h"
#include "board/geometry.h"
#include "eval/weights.h"

namespace {

constexpr int KING_LEFT_HOME_PENALTY = 50;
constexpr int FULL_SHELTER_PENALTY = 17;  // all three shelter pawns at home: still a little exposed

// 36 for a file without an own pawn at or in front of the king's rank, 0 for
// a pawn on the second rank, 11 for one on the third, more beyond.
int shelter_file(const Position& pos, Colour c, int file, int king_rank) {
  int s = 11 - bits_first_rank[pos.pawn_files[c][file] & rank_bit_ge[king_rank]];
  return 36 - s * s;
}

// Enemy pawns advancing on the file toward the king.
int storm_file(const Position& pos, Colour c, int file) {
  switch (bits_last_rank[pos.pawn_files[c ^ 1][file]]) {
    case RANK_4: return 10;
    case RANK_5: return 30;
    case RANK_6: return 60;
    default: return 0;
  }
}

// Does the slider on s reach a square near the king along the ray of offset o?
bool slider_reaches_zone(const Position& pos, Square s, Square king, int o, bool queen, bool rook) {
  int step = delta_slider_step(o);
  for (Square x = s + step;; x += step) {
    int d = square_distance(king, x);
    bool on_board = square_is_on_board(x);
    if (d <= 2) {
      if (on_board && (queen || rook)) return true;
      if (on_board && d <= 1) return true;  // a bishop, or any slider next to the king
      if (!on_board && queen) return true;
      if (!on_board && d <= 1) return true;
    }
    if (pos.cells[x] != EMPTY) return false;
  }
}

int king_attack_penalty(const Position& pos, Colour c) {
  Colour o = c ^ 1;
  Square king = pos.piece_list[c][0];
  int n_half = 0, w_half = 0, n_att = 0, w_att = 0;
  for (const int* s = pos.piece_list[o] + 1; *s; s++) {
    Square sq = *s;
    Piece p = pos.cells[sq];
    int weight = king_attack_weight[p];
    if (square_relative_rank(sq, o) >= RANK_5) {  // in the defender's half
      n_half++;
      w_half += weight;
    }
    int cls = piece_attack_class[p];
    if (cls < 0) continue;
    const int* offsets = king_zone_offsets(cls, king - sq);
    bool attacks = false;
    if (cls == 0) {
      attacks = offsets[0] != 0;
    } else {
      bool queen = cls == 3, rook = cls == 2;
      for (const int* o2 = offsets; *o2 && !attacks; o2++) attacks = slider_reaches_zone(pos, sq, king, *o2, queen, rook);
    }
    if (attacks) {
      n_att++;
      w_att += weight;
    }
  }
  // Many promoted pieces could exceed the curves; the curves end flat.
  if (w_half > 31) w_half = 31;
  int penalty = KING_ATTACK_SUM_CURVE[w_half] * KING_ATTACK_COUNT_CURVE[n_half] / 256;
  if (n_att >= 2) {
    int part = w_att * 20 * KING_ATTACK_SCALE[n_att] / 256;
    if (weight_king_attack != 256) part = part * weight_king_attack / 256;
    penalty += part;
  }
  return penalty;
}

}  // namespace

int eval_king_shelter(const Position& pos, const MaterialInfo& mat, Colour c) {
  if (!(mat.cflags[c] & CF_KING_DANGER)) return 0;
  Square king = pos.piece_list[c][0];
  int kf = square_file(king);
  int kr = square_relative_rank(king, c);
  int penalty;
  if (kr > RANK_2) {
    penalty = KING_LEFT_HOME_PENALTY;
  } else {
    penalty = 2 * shelter_file(pos, c, kf, kr);
    if (kf != FILE_A) penalty += shelter_file(pos, c, kf - 1, kr);
    if (kf != FILE_H) penalty += shelter_file(pos, c, kf + 1, kr);
    if (penalty == 0) penalty = FULL_SHELTER_PENALTY;
    penalty += storm_file(pos, c, kf);
    if (kf != FILE_A) penalty += storm_file(pos, c, kf - 1);
    if (kf != FILE_H) penalty += storm_file(pos, c, kf + 1);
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

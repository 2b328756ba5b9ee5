// King safety, opening terms only: the pawn shelter in front of a king and
// the attack on it by several enemy pieces. Both apply only to a king whose
// side faces a queen and at least one more piece (CF_KING_DANGER); without
// the queen an attack rarely mates.
//
// The shelter looks at the king's file and its neighbours: an own pawn on
// the second rank is ideal, one on the third still helps, none costs most;
// enemy pawns storming those files add to it. The attack counts the enemy
// pieces in the king's half of the board and those that reach a square next
// to the king, weighting queens and rooks above minor pieces; a lone
// attacker is not counted as an attack.
#pragma once

#include "board/position.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/weights.h"

// The king-zone tables of the attack term (for each king square and attacker
// square, the cells a slider needs empty to reach the zone; for each king
// square, the squares a knight reaches it from), from the attack tables; once
// at start-up, after those.
void king_init_tables();
// The shelter of a king on its first (0) or second (1) rank by the pawn mask
// of one own file, and the storm by the enemy's mask of that file.
extern int8_t king_shelter_file[2][256];
extern int8_t king_storm_file[256];
// The attack penalty of each king, already scaled by "King Attack"; 0 for a
// colour without CF_KING_DANGER. Both kings in one call, each with its
// colour as a constant.
void king_attack_penalties(const Position& pos, const MaterialInfo& mat, int& white, int& black);

// The shelter is read on every evaluation and the attack on most; the code
// that gathers them is short and inline, so the evaluation's own registers
// and frame serve it, and the attack on both kings is one call.

// Shelter penalty of colour c (0 without king danger), already scaled by
// "King Safety".
inline int eval_king_shelter(const Position& pos, const MaterialInfo& mat, Colour c) {
  if (!(mat.cflags[c] & CF_KING_DANGER)) return 0;
  constexpr int KING_LEFT_HOME_PENALTY = 50;
  constexpr int FULL_SHELTER_PENALTY = 17;  // all three shelter pawns at home: still a little exposed
  Square king = pos.piece_list[c][0];
  int kf = square_file(king);
  int kr = square_relative_rank(king, c);
  int penalty;
  if (kr > RANK_2) {
    penalty = KING_LEFT_HOME_PENALTY;
  } else {
    const int8_t* shelter = king_shelter_file[kr - RANK_1];
    const int* own = pos.pawn_files[c];
    const int* opp = pos.pawn_files[c ^ 1];
    penalty = 2 * shelter[own[kf]];
    if (kf != FILE_A) penalty += shelter[own[kf - 1]];
    if (kf != FILE_H) penalty += shelter[own[kf + 1]];
    if (penalty == 0) penalty = FULL_SHELTER_PENALTY;
    // The files beside the board hold no pawns and so no storm.
    penalty += king_storm_file[opp[kf - 1]] + king_storm_file[opp[kf]] + king_storm_file[opp[kf + 1]];
  }
  if (weight_king_safety != 256) penalty = penalty * weight_king_safety / 256;
  return penalty;
}

// op -= White's shelter penalty, op += Black's; side[c].op = -penalty of c
// unless side is null (the search's evaluation keeps no breakdown).
inline void eval_king_shelters(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm* side) {
  int white = eval_king_shelter(pos, mat, WHITE);
  int black = eval_king_shelter(pos, mat, BLACK);
  if (side) {
    side[WHITE] = EvalTerm{-white, 0};
    side[BLACK] = EvalTerm{-black, 0};
  }
  op += black - white;
}

// op -= White's attack penalty, op += Black's; side[c].op = -penalty of c
// unless side is null.
inline void eval_king_attack(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm* side) {
  int white, black;
  king_attack_penalties(pos, mat, white, black);
  if (side) {
    side[WHITE] = EvalTerm{-white, 0};
    side[BLACK] = EvalTerm{-black, 0};
  }
  op += black - white;
}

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

// The king-zone tables of the attack term (for each king square and attacker
// square, the cells a slider needs empty to reach the zone; for each king
// square, the squares a knight reaches it from), from the attack tables; once
// at start-up, after those.
void king_init_tables();
// Shelter penalty of colour c (0 without king danger), already scaled by
// "King Safety".
int eval_king_shelter(const Position& pos, const MaterialInfo& mat, Colour c);
// op -= White's shelter penalty, op += Black's; side[c].op = -penalty of c.
void eval_king_shelters(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm side[2]);
// op -= White's attack penalty, op += Black's; side[c].op = -penalty of c.
void eval_king_attack(const Position& pos, const MaterialInfo& mat, int& op, EvalTerm side[2]);

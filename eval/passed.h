// Passed pawns: a pawn with no enemy pawn ahead of it on its own or the
// neighbouring files. The pawn-structure record says which files hold one;
// its value depends on everything else on the board, so it is scored here on
// every evaluation.
//
// In the opening a passed pawn is worth a modest bonus growing with its rank.
// In the endgame its base value rises when its next square is free and safe
// or its king escorts it, and jumps to nearly a queen when the defender has
// only its king and cannot catch it (the rule of the square). The distances
// of both kings to the square in front of it then adjust the value.
#pragma once

#include "board/position.h"
#include "eval/eval.h"
#include "eval/pawn.h"

// Per-colour sums (each from its own colour's view, before the weight) in
// side[] unless side is null, then op and eg adjusted by White's minus
// Black's, scaled by "Passed Pawns".
void eval_passed_pawns(const Position& pos, const PawnInfo& pawns, int& op, int& eg, EvalTerm* side);

// Piece placement and mobility.
//
// Patterns: fixed configurations that cost a side dearly and that a search
// sees too late: a bishop trapped on a7/h7 (or a6/h6) by a pawn, a bishop
// locked in behind its own centre pawn, a rook shut in by its king in the
// corner.
//
// Mobility: per piece the number of squares it can move to (empty or enemy),
// looked up in per-kind tables, plus a few placement bonuses: knight outposts
// protected by a pawn, rooks on open and half-open files (more near the enemy
// king), rooks and queens on the seventh rank, the queen near the enemy king.
// The variant with pawn holes counts an empty square only when no enemy pawn
// attacks it, and grants an outpost only on a square no enemy pawn attacks.
#pragma once

#include "board/position.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"

// Adds the pattern scores (White's view) to op and eg.
void eval_patterns(const Position& pos, int& op, int& eg);
// Per-colour sums in side[] (own view, before the weight) unless side is
// null, then op and eg adjusted by White's minus Black's, scaled by "Piece
// Activity" (the endgame by 320ths).
void eval_mobility(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int& op, int& eg,
                   EvalTerm* side);
void eval_mobility_holes(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int& op, int& eg,
                         EvalTerm* side);

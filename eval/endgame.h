// Endgame draw knowledge: small endgames that are drawn, or nearly so, in
// spite of a material advantage. The rules only ever lower the win-chance
// multipliers of the material record (to 0: cannot win, or 1: a sixteenth of
// the advantage survives), which the evaluation applies to its final score.
//
// Per colour: the wrong rook pawn (the bishop cannot cover the corner the
// defending king holds), a single bishop pawn or knight pawn blockaded by the
// defending king. Per endgame code: queen against a pawn on the seventh,
// rook against pawn, minor piece against pawn, knight and rook pawn, rook
// and pawn against rook, bishop and pawn against bishop of the other colour.
//
// The pawn rules work on a list of the men normalised for the pawn side: its
// pawn moves up the board and starts on files a..d, so one rule covers all
// eight mirrored cases.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/material.h"
#include "eval/pawn.h"

// The rules themselves; only eval_endgame_draws calls them.
void eval_endgame_draw_rules(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int mul[2]);

// Lowers mul[WHITE] and mul[BLACK] where a rule applies. Nearly every
// position the search scores has pawns on more than one file (or none) and
// no endgame code, and then no rule can apply; that test is inline.
inline void eval_endgame_draws(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int mul[2]) {
  if ((pawns.single_pawn[WHITE] | pawns.single_pawn[BLACK]) == 0 &&
      ((mat.cflags[WHITE] | mat.cflags[BLACK]) & CF_KNIGHT_PAWN) == 0 && mat.recog == RECOG_NONE)
    return;
  eval_endgame_draw_rules(pos, mat, pawns, mul);
}

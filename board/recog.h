// Recognised endgame draws: with at most four men, a few material signatures
// are draws outright (bare kings, a lone minor piece, bishops of one square
// colour) and two more are draws in configurations a few square comparisons
// recognise: king and pawn against king, and king, bishop and rook pawn
// against king when the bishop cannot control the promotion square.
//
// An answer of true means the position is a certain draw; false only that
// none of the rules applies. The pawn rules work on normalised squares: the
// pawn side is "strong", squares are flipped so that its pawn runs up the
// board on files a..d and promotes on rank 8.
#pragma once

#include "board/position.h"

// False at once with more than four men; otherwise reads the thread's
// material record and applies the rules of its endgame code.
bool endgame_is_recognised_draw(const Position& pos, ThreadId thread);
// King and pawn against king, normalised squares: pawn, strong king, weak
// king; weak_to_move is 0 when the strong side moves, 1 when the weak side does.
bool kpk_is_draw(Square pawn, Square strong_king, Square weak_king, int weak_to_move);
// King, bishop and pawn against king, normalised squares.
bool kbpk_is_draw(Square pawn, Square bishop, Square weak_king);

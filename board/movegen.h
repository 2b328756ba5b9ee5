// Move generation for the side to move. The generators are staged for the
// search: captures and promotions first, quiet moves, castling and en passant
// separately, and a dedicated evasion generator when in check. Apart from
// gen_legal and the legal mode of gen_evasions the moves are pseudo-legal:
// they may leave the mover's king in check, which move_is_legal settles.
//
// Emission order is fixed (pieces in piece-list order, directions in delta
// order, then pawns in pawn-list order; promotions as queen, knight, rook,
// bishop) because the move ordering sorts by score and keeps generation order
// among equal scores.
#pragma once

#include "board/attack.h"

struct MoveList {
  int count;
  Move moves[MOVE_LIST_SIZE];
  int16_t scores[MOVE_LIST_SIZE];
};

void gen_all(MoveList& list, const Position& pos);
void gen_captures(MoveList& list, const Position& pos);
void gen_quiet(MoveList& list, const Position& pos);
void gen_castling(MoveList& list, const Position& pos);
void gen_en_passant(MoveList& list, const Position& pos, Square target);
// In check only. With legal, pinned movers and attacked king squares are
// skipped; with probe, nothing is written and the result says whether at
// least one move exists.
bool gen_evasions(MoveList& list, const Position& pos, const Checkers& checkers, bool legal, bool probe);
void gen_legal(MoveList& list, Position& pos);
void gen_filter_legal(MoveList& list, Position& pos);
bool move_is_pseudo_legal(Move m, const Position& pos);
bool move_is_legal(Move m, Position& pos);
// Number of legal moves (for perft leaves), without building a kept list.
int gen_legal_count(Position& pos);

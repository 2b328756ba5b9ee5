// Make and unmake. board_make_move updates every field of the position
// incrementally (cells, lists, counts, pawn-file masks, state, piece-square
// sums, keys) and saves into the caller's UndoRecord what unmake cannot
// cheaply reverse; unmake restores the derived fields from the record instead
// of redoing the arithmetic backwards. Calls nest strictly last-in, first-out.
#pragma once

#include "board/position.h"

struct UndoRecord {
  bool captured;
  int capture_at;
  int captured_piece;
  int captured_index;
  int pawn_index;
  int side_to_move, castle_flags, ep_square, fifty_count, capture_square, moved_piece;
  int psq_opening, psq_endgame;
  HashKey key, pawn_key, material_key;
};

struct NullUndo {
  int side_to_move, ep_square, fifty_count, capture_square, moved_piece;
  HashKey key;
};

void board_make_move(Position& pos, Move m, UndoRecord& undo);
void board_unmake_move(Position& pos, Move m, const UndoRecord& undo);
void board_make_null(Position& pos, NullUndo& undo);
void board_unmake_null(Position& pos, const NullUndo& undo);

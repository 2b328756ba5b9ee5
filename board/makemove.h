// Make and unmake. board_make_move updates every field of the position
// incrementally (cells, lists, counts, pawn-file masks, state, piece-square
// sums, keys) and saves into the caller's UndoRecord what unmake cannot
// cheaply reverse; unmake restores the derived fields from the record instead
// of redoing the arithmetic backwards. Calls nest strictly last-in, first-out.
#pragma once

#include "board/hash.h"
#include "board/move.h"
#include "board/position.h"

// The state block of the position (side_to_move .. kind_sets) as it was before
// the move, and what is needed to put a taken man back.
constexpr int UNDO_STATE_SIZE = 128;
struct UndoRecord {
  alignas(16) unsigned char state[UNDO_STATE_SIZE];
  bool captured;
  int capture_at;
  int captured_piece;
  int captured_index;
  int pawn_index;
};

struct NullUndo {
  int side_to_move, ep_square, fifty_count, capture_square, moved_piece;
  Move last_move;
  HashKey key;
};

void board_make_move(Position& pos, Move m, UndoRecord& undo);
void board_unmake_move(Position& pos, Move m, const UndoRecord& undo);
void board_make_null(Position& pos, NullUndo& undo);
void board_unmake_null(Position& pos, const NullUndo& undo);

// The key after m as far as the moving man, the man it takes on the
// to-square, the side to move, castle rights and the old en-passant file
// decide it: the exact key of every move but castling, promotion, en passant
// and a double step that leaves a target. A search uses it to start loading
// the child's table cluster before the move is made; a wrong guess costs one
// useless prefetch, never a result.
inline HashKey board_key_after(const Position& pos, Move m) {
  const int f64 = move_from(m), t64 = move_to(m);
  const Square f = square_from_64[f64], t = square_from_64[t64];
  const int idx = piece_to_12[pos.cells[f]];
  HashKey k = pos.key ^ HASH_RANDOM[HASH_WHITE_TO_MOVE] ^ hash_piece_key(idx, f64) ^ hash_piece_key(idx, t64);
  if (pos.cells[t] != EMPTY) k ^= hash_piece_key(piece_to_12[pos.cells[t]], t64);
  if (pos.ep_square != SQUARE_NONE) k ^= hash_ep_key(pos.ep_square);
  k ^= castle_key[pos.castle_flags ^ (pos.castle_flags & castle_mask[f] & castle_mask[t])];
  return k;
}

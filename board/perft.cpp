/*
 * Recurses on one shared position: each listed move is made, its subtree counted, then unmade with
 * its own undo record before the next.
 */
#include "board/perft.h"

#include "board/makemove.h"
#include "board/movegen.h"

uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  if (depth == 1) return static_cast<uint64_t>(gen_legal_count(pos));
  MoveList list;
  gen_legal(list, pos);
  uint64_t total = 0;
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    board_make_move(pos, list.moves[i], undo);
    total += perft(pos, depth - 1);
    board_unmake_move(pos, list.moves[i], undo);
  }
  return total;
}

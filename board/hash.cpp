/*
 * Computes the position, pawn and material keys from scratch; board_make_move updates the same
 * keys term by term, so both must combine the same random entries.
 */
#include "board/hash.h"

#include "board/geometry.h"
#include "board/position.h"

HashKey castle_key[16];

void hash_init_castle_keys() {
  for (int f = 0; f < 16; f++) {
    HashKey k = 0;
    for (int j = 0; j < 4; j++)
      if (f & (1 << j)) k ^= HASH_RANDOM[HASH_CASTLE_BASE + j];
    // Being exclusive-ors of single-right entries, the keys combine: going from rights 15 to 12
    // changes the position key by castle_key[3].
    castle_key[f] = k;
  }
}

HashKey hash_compute_key(const Position& pos) {
  HashKey k = 0;
  for (int c = WHITE; c <= BLACK; c++) {
    for (const int* s = pos.piece_list[c]; *s; s++) k ^= hash_piece_key(piece_to_12[pos.cells[*s]], square_to_64[*s]);
    for (const int* s = pos.pawn_list[c]; *s; s++) k ^= hash_piece_key(piece_to_12[pos.cells[*s]], square_to_64[*s]);
  }
  k ^= castle_key[pos.castle_flags & 15];
  if (pos.ep_square != SQUARE_NONE) k ^= hash_ep_key(pos.ep_square);
  if (pos.side_to_move == WHITE) k ^= HASH_RANDOM[HASH_WHITE_TO_MOVE];
  return k;
}

HashKey hash_compute_pawn_key(const Position& pos) {
  HashKey k = 0;
  for (int c = WHITE; c <= BLACK; c++)
    for (const int* s = pos.pawn_list[c]; *s; s++) k ^= hash_piece_key(piece_to_12[pos.cells[*s]], square_to_64[*s]);
  return k;
}

HashKey hash_compute_material_key(const Position& pos) {
  HashKey k = 0;
  // Two men of index 2 use entries 32 and 33; removing one takes out 33, the entry at the reduced
  // count.
  for (int p = 0; p < 12; p++)
    for (int n = 0; n < pos.type_count[p] && n < 16; n++) k ^= HASH_RANDOM[16 * p + n];
  return k;
}

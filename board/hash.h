// Position keys. All three keys are built by exclusive-or from the 781
// random values of the opening-book key standard, so the position key is the
// book key too:
//   key           - the whole position (transposition table, repetitions, book)
//   pawn_key      - only the pawns (pawn-structure cache)
//   material_key  - only how many pieces of each kind there are (material
//                   cache); entry 16 * piece_index + k stands for "the k-th
//                   piece of that index", so the key depends only on counts.
#pragma once

#include "board/types.h"

struct Position;

extern const HashKey HASH_RANDOM[781];
extern HashKey castle_key[16];

constexpr int HASH_CASTLE_BASE = 768;
constexpr int HASH_EP_BASE = 772;
constexpr int HASH_WHITE_TO_MOVE = 780;

// Key of piece index idx (0..11) on 64-index sq64; the table orders black
// before white for each kind, hence the ^ 1.
inline HashKey hash_piece_key(int idx, int sq64) { return HASH_RANDOM[64 * (idx ^ 1) + sq64]; }
// Only the file of the en-passant square enters the key.
inline HashKey hash_ep_key(Square sq) { return HASH_RANDOM[768 + (sq & 15)]; }

void hash_init_castle_keys();
HashKey hash_compute_key(const Position& pos);
HashKey hash_compute_pawn_key(const Position& pos);
HashKey hash_compute_material_key(const Position& pos);

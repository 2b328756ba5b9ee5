// Square numbering, piece code tables, move deltas, rank-bit masks, distance
// tables and castle masks: the small global tables every board, evaluation
// and search routine indexes. All are built once by board_init_tables before
// any position exists and are read-only afterwards, so search threads share
// them without locks.
//
// Tables indexed by the difference of two squares (d = to - from, -119..119)
// are stored centred: use the *_at(d) accessors or index the pointer
// returned by the macro-free helpers below.
#pragma once

#include "board/types.h"

extern int square_to_64[256];
extern const int square_from_64[64];
extern uint8_t square_is_promotion[256];

extern int piece_to_12[256];
extern int piece_kind[256];
// The exchange value of each kind of man, pawn to king (KIND_PAWN ..
// KIND_KING); piece_value gives the same per piece code.
constexpr int KIND_VALUE[6] = {100, 325, 325, 500, 975, 10000};
extern int piece_value[256];
extern const int* piece_deltas[256];

constexpr const char PIECE_LETTERS[] = "PpNnBbRrQqKk";
constexpr Piece PIECE_FROM_LETTER[12] = {5, 10, 17, 18, 33, 34, 65, 66, 97, 98, 129, 130};
// The kind of the man of code p (KIND_PAWN .. KIND_KING), -1 for none: what
// piece_kind holds, for tables built at compile time.
constexpr int piece_kind_of(Piece p) {
  for (int i = 0; i < 12; i++)
    if (PIECE_FROM_LETTER[i] == p) return i / 2;
  return -1;
}

extern const int KNIGHT_DELTAS[9];
extern const int BISHOP_DELTAS[5];
extern const int ROOK_DELTAS[5];
extern const int QUEEN_DELTAS[9];  // also the king's

extern int castle_mask[256];

// Sets of ranks as 8-bit masks, bit (rank16 - 4); indexed by rank16 (0..15).
extern int rank_bit_eq[16];
extern int rank_bit_lt[16];
extern int rank_bit_le[16];
extern int rank_bit_gt[16];
extern int rank_bit_ge[16];
extern int rank_bit_ahead1[16];
extern int rank_bit_ahead2[16];
extern int rank_bit_ahead3[16];
// Indexed by a rank mask 0..255.
extern int bits_first_rank[256];
extern int bits_last_rank[256];
extern int bits_count[256];
extern int bits_reversed[256];

// Indexed by a square difference; centred storage (offset 119).
constexpr int DELTA_OFFSET = 119;
extern int square_distance_table[239];
extern int square_taxi_distance_table[239];
inline int square_distance(int d) { return square_distance_table[d + DELTA_OFFSET]; }
inline int square_taxi_distance(int d) { return square_taxi_distance_table[d + DELTA_OFFSET]; }
inline int square_distance(Square a, Square b) { return square_distance_table[b - a + DELTA_OFFSET]; }

inline char piece_letter(Piece p) { return PIECE_LETTERS[piece_to_12[p]]; }

// Builds every table of this module and, at the right point, the attack tables
// and the castle keys. Idempotent: later calls rebuild the same contents.
void board_init_tables();
// The first half of board_init_tables (square and piece tables) and the rest;
// start-up builds the move-ordering tables between the two.
void board_init_tables_first();
void board_init_tables_rest();

/*
 * Fills the lookup tables that answer questions about squares, piece codes, rank masks and square
 * differences with a single index. The 8 x 8 board sits inside a 16-wide grid, with files and
 * ranks running from 4 to 11, so a piece's step off the board lands on a cell whose 64-index is
 * -1. The square and piece tables come first and need only constants. The rest follows, and there
 * the distances must be ready before the attack tables.
 */
#include "board/geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/hash.h"

int square_to_64[256];
const int square_from_64[64] = {
    68,  69,  70,  71,  72,  73,  74,  75,  84,  85,  86,  87,  88,  89,  90,  91,
    100, 101, 102, 103, 104, 105, 106, 107, 116, 117, 118, 119, 120, 121, 122, 123,
    132, 133, 134, 135, 136, 137, 138, 139, 148, 149, 150, 151, 152, 153, 154, 155,
    164, 165, 166, 167, 168, 169, 170, 171, 180, 181, 182, 183, 184, 185, 186, 187};
uint8_t square_is_promotion[256];

int piece_to_12[256];
int piece_kind[256];
int piece_value[256];
const int* piece_deltas[256];

// Each delta list ends in 0, which no real step equals, so loops run until they read it.
const int KNIGHT_DELTAS[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
const int BISHOP_DELTAS[5] = {-17, -15, 15, 17, 0};
const int ROOK_DELTAS[5] = {-16, -1, 1, 16, 0};
const int QUEEN_DELTAS[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

int castle_mask[256];

int rank_bit_eq[16];
int rank_bit_lt[16];
int rank_bit_le[16];
int rank_bit_gt[16];
int rank_bit_ge[16];
int rank_bit_ahead1[16];
int rank_bit_ahead2[16];
int rank_bit_ahead3[16];
int bits_first_rank[256];
int bits_last_rank[256];
int bits_count[256];
int bits_reversed[256];

int square_distance_table[239];
int square_taxi_distance_table[239];

static void init_square_tables() {
  for (int sq = 0; sq < 256; sq++) square_to_64[sq] = -1;
  for (int i = 0; i < 64; i++) square_to_64[square_from_64[i]] = i;
  std::memset(square_is_promotion, 0, sizeof square_is_promotion);
  // Both end ranks are marked, whatever the colour: a pawn cannot move to its own first rank.
  for (int f = FILE_A; f <= FILE_H; f++) {
    square_is_promotion[square_make(f, RANK_1)] = 1;
    square_is_promotion[square_make(f, RANK_8)] = 1;
  }
}

static void init_piece_tables() {
  for (int p = 0; p < 256; p++) {
    // Codes that name no man keep -1 and a null delta list; pawns keep the null list too, since
    // their steps depend on colour.
    piece_to_12[p] = -1;
    piece_kind[p] = -1;
    piece_deltas[p] = nullptr;
  }
  for (int i = 0; i < 12; i++) {
    Piece p = PIECE_FROM_LETTER[i];
    piece_to_12[p] = i;
    piece_kind[p] = piece_kind_of(p);
  }
  for (Piece p : {WHITE_KNIGHT, BLACK_KNIGHT}) piece_deltas[p] = KNIGHT_DELTAS;
  for (Piece p : {WHITE_BISHOP, BLACK_BISHOP}) piece_deltas[p] = BISHOP_DELTAS;
  for (Piece p : {WHITE_ROOK, BLACK_ROOK}) piece_deltas[p] = ROOK_DELTAS;
  for (Piece p : {WHITE_QUEEN, BLACK_QUEEN, WHITE_KING, BLACK_KING}) piece_deltas[p] = QUEEN_DELTAS;
}

static void init_rank_bits() {
  for (int r = 0; r < 16; r++) {
    rank_bit_eq[r] = rank_bit_lt[r] = rank_bit_le[r] = rank_bit_gt[r] = rank_bit_ge[r] = 0;
    rank_bit_ahead1[r] = rank_bit_ahead2[r] = rank_bit_ahead3[r] = 0;
  }
  for (int r = RANK_1; r <= RANK_8; r++) {
    // For the third rank, r = 6: bit is 4, lt 3, le 7, gt 0xF8 and ge 0xFC; the ahead masks are 8,
    // 24 and 56.
    int bit = 1 << (r - 4);
    rank_bit_eq[r] = bit;
    rank_bit_lt[r] = bit - 1;
    rank_bit_le[r] = (bit << 1) - 1;
    rank_bit_gt[r] = 0xFF & ~rank_bit_le[r];
    rank_bit_ge[r] = 0xFF & ~rank_bit_lt[r];
    for (int k = 1; k <= 3; k++) {
      int ahead = r + k <= RANK_8 ? 1 << (r + k - 4) : 0;
      if (k <= 1) rank_bit_ahead1[r] |= ahead;
      if (k <= 2) rank_bit_ahead2[r] |= ahead;
      rank_bit_ahead3[r] |= ahead;
    }
  }
  for (int m = 0; m < 256; m++) {
    // An empty mask keeps first = RANK_8 and last = RANK_1, the reverse of their usual order. Mask
    // 20 (bits 2 and 4) gives first 6, last 8, count 2 and reversed 40.
    bits_first_rank[m] = RANK_8;
    bits_last_rank[m] = RANK_1;
    bits_count[m] = 0;
    bits_reversed[m] = 0;
    for (int i = 0; i < 8; i++) {
      if (m & (1 << i)) {
        bits_count[m]++;
        bits_reversed[m] |= 1 << (7 - i);
      }
    }
    for (int i = 0; i < 8; i++)
      if (m & (1 << i)) { bits_first_rank[m] = i + 4; break; }
    for (int i = 7; i >= 0; i--)
      if (m & (1 << i)) { bits_last_rank[m] = i + 4; break; }
  }
}

static void init_piece_values() {
  for (int p = 0; p < 256; p++) piece_value[p] = -1;
  piece_value[EMPTY] = 0;
  piece_value[EDGE] = 0;
  for (int i = 0; i < 12; i++) piece_value[PIECE_FROM_LETTER[i]] = KIND_VALUE[i / 2];
}

static void init_distances() {
  for (int i = 0; i < 239; i++) {
    // Differences that no two board squares have, such as 8, keep values one above the real maxima
    // of 7 and 14.
    square_distance_table[i] = 8;
    square_taxi_distance_table[i] = 15;
  }
  for (int df = -7; df <= 7; df++) {
    for (int dr = -7; dr <= 7; dr++) {
      // df spans 15 values, fewer than 16, so no two pairs share a d: 14 is one rank up and two
      // files back, distance 2 and taxi distance 3.
      int d = dr * 16 + df;
      square_distance_table[d + DELTA_OFFSET] = std::max(std::abs(df), std::abs(dr));
      square_taxi_distance_table[d + DELTA_OFFSET] = std::abs(df) + std::abs(dr);
    }
  }
}

static void init_castle_mask() {
  // A move ANDs the rights with the masks of both its squares, so capturing a rook at home clears
  // its right as moving it does. A1 to A8 leaves 13 & 7 = 5.
  for (int sq = 0; sq < 256; sq++) castle_mask[sq] = 15;
  castle_mask[SQUARE_A1] = 13;
  castle_mask[SQUARE_E1] = 12;
  castle_mask[SQUARE_H1] = 14;
  castle_mask[SQUARE_A8] = 7;
  castle_mask[SQUARE_E8] = 3;
  castle_mask[SQUARE_H8] = 11;
}

void board_init_tables_first() {
  init_square_tables();
  init_piece_tables();
}

void board_init_tables_rest() {
  init_rank_bits();
  init_piece_values();
  init_distances();
  // Reads square_distance for the king-zone offsets, so it must come after init_distances.
  attack_init();
  init_castle_mask();
  hash_init_castle_keys();
}

void board_init_tables() {
  board_init_tables_first();
  board_init_tables_rest();
}

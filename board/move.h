// Move codes and their UCI text. A move is 16 bits: to-square (64-index) in
// bits 0-5, from-square in 6-11, promotion piece in 12-13 and the kind in
// 14-15 (normal, castling, promotion, en passant). Castling is the king's
// two-file move, en passant the pawn's move to the target square; captures
// carry no flag (the to-square is simply occupied).
#pragma once

#include "board/geometry.h"

struct Position;

constexpr int PROMOTION_KIND_FLAGS[4] = {KNIGHT_FLAG, BISHOP_FLAG, ROOK_FLAG, QUEEN_FLAGS};

inline int move_from(Move m) { return (m >> 6) & 63; }
inline int move_to(Move m) { return m & 63; }
inline Square move_from_sq(Move m) { return square_from_64[(m >> 6) & 63]; }
inline Square move_to_sq(Move m) { return square_from_64[m & 63]; }
inline int move_kind(Move m) { return m & MOVE_KIND_MASK; }
inline Move move_make(Square from, Square to) {
  return static_cast<Move>((square_to_64[from] << 6) | square_to_64[to]);
}
inline bool move_is_valid(int m) { return m >= 0 && m < 0x10000 && m != MOVE_NONE && m != MOVE_NULL; }
inline bool move_is_promotion(Move m) { return (m & MOVE_KIND_MASK) == MOVE_PROMOTION; }
// The promoted piece's code; the colour follows from the rank of the to-square.
inline Piece move_promotion_piece(Move m) {
  int colour_flag = (m & 63) >= 56 ? WHITE_FLAG : BLACK_FLAG;
  return PROMOTION_KIND_FLAGS[(m >> 12) & 3] | colour_flag;
}

// Writes the UCI text (e2e4, e7e8q, "null" for MOVE_NULL); false when the
// buffer has fewer than 6 bytes.
bool move_to_text(Move m, char* buf, int size);
// Reads four or five characters of UCI text; *consumed (if given) receives how
// many were read. Adds the castle and en-passant kinds from the position.
// No legality test: MOVE_NONE when the text does not decode.
Move move_from_text(const Position& pos, const char* text, int* consumed = nullptr);

// Basic types shared by every subsystem: squares, pieces, colours, moves,
// values and bounds, plus the engine-wide limits.
//
// The board is a 16 x 16 mailbox: a cell is 16 * rank16 + file16 and the real
// board occupies files and ranks 4..11, so a1 = 68 and h8 = 187. Four rings of
// border cells (holding EDGE) surround it, so a knight jump or a king step from
// any board square stays inside the 256 cells and a slider walking off the
// board stops on a non-empty cell without any bounds test. Tables of the
// evaluation and of the hash keys use the compact 64-index a1 = 0 .. h8 = 63.
//
// A piece code is a bit set: colour flag, pawn-of-colour flag and movement
// flags (knight, diagonal, orthogonal, king), so "can this piece attack along
// a diagonal" is one AND. A queen is simply a bishop and a rook at once.
#pragma once

#include <cstdint>

using Square = int;
using Piece = int;
using Colour = int;
using Move = uint16_t;
using HashKey = uint64_t;
using Value = int;
using ThreadId = int;

// ---- colours ----
constexpr Colour WHITE = 0;
constexpr Colour BLACK = 1;

// ---- squares ----
constexpr int FILE_A = 4, FILE_B = 5, FILE_C = 6, FILE_D = 7, FILE_E = 8, FILE_F = 9, FILE_G = 10, FILE_H = 11;
constexpr int RANK_1 = 4, RANK_2 = 5, RANK_3 = 6, RANK_4 = 7, RANK_5 = 8, RANK_6 = 9, RANK_7 = 10, RANK_8 = 11;
constexpr Square SQUARE_NONE = 0;
constexpr Square SQUARE_A1 = 68, SQUARE_B1 = 69, SQUARE_C1 = 70, SQUARE_D1 = 71, SQUARE_E1 = 72, SQUARE_F1 = 73,
                 SQUARE_G1 = 74, SQUARE_H1 = 75;
constexpr Square SQUARE_A8 = 180, SQUARE_B8 = 181, SQUARE_C8 = 182, SQUARE_D8 = 183, SQUARE_E8 = 184,
                 SQUARE_F8 = 185, SQUARE_G8 = 186, SQUARE_H8 = 187;

constexpr int RANK_MIRROR[2] = {0, 15};

inline constexpr int square_file(Square sq) { return sq & 15; }
inline constexpr int square_rank(Square sq) { return sq >> 4; }
inline constexpr Square square_make(int file16, int rank16) { return (rank16 << 4) | file16; }
inline constexpr bool square_is_on_board(Square sq) { return ((sq - 68) & ~0x77) == 0; }
// Rank as seen by colour c: each side's own first rank is 4.
inline constexpr int square_relative_rank(Square sq, Colour c) { return square_rank(sq) ^ RANK_MIRROR[c]; }

// ---- piece codes ----
constexpr int WHITE_FLAG = 1;
constexpr int BLACK_FLAG = 2;
constexpr int WHITE_PAWN_FLAG = 4;
constexpr int BLACK_PAWN_FLAG = 8;
constexpr int KNIGHT_FLAG = 16;
constexpr int BISHOP_FLAG = 32;
constexpr int ROOK_FLAG = 64;
constexpr int KING_FLAG = 128;
constexpr int PAWN_FLAGS = 12;
constexpr int QUEEN_FLAGS = 96;

constexpr Piece EMPTY = 0;
constexpr Piece EDGE = 16;

constexpr Piece WHITE_PAWN = 5, BLACK_PAWN = 10;
constexpr Piece WHITE_KNIGHT = 17, BLACK_KNIGHT = 18;
constexpr Piece WHITE_BISHOP = 33, BLACK_BISHOP = 34;
constexpr Piece WHITE_ROOK = 65, BLACK_ROOK = 66;
constexpr Piece WHITE_QUEEN = 97, BLACK_QUEEN = 98;
constexpr Piece WHITE_KING = 129, BLACK_KING = 130;

constexpr Piece PAWN_OF[2] = {WHITE_PAWN, BLACK_PAWN};
constexpr int PAWN_FORWARD[2] = {16, -16};

// Piece kinds (piece_kind) and piece indices (piece_to_12: white even, black odd).
constexpr int KIND_PAWN = 0, KIND_KNIGHT = 1, KIND_BISHOP = 2, KIND_ROOK = 3, KIND_QUEEN = 4, KIND_KING = 5;
constexpr int INDEX_WP = 0, INDEX_BP = 1, INDEX_WN = 2, INDEX_BN = 3, INDEX_WB = 4, INDEX_BB = 5, INDEX_WR = 6,
              INDEX_BR = 7, INDEX_WQ = 8, INDEX_BQ = 9, INDEX_WK = 10, INDEX_BK = 11;

inline constexpr int piece_colour(Piece p) { return (p & 3) - 1; }
inline constexpr bool piece_is_colour(Piece p, Colour c) { return (p & (c + 1)) != 0; }
inline constexpr bool piece_is_pawn(Piece p) { return (p & PAWN_FLAGS) != 0; }

// ---- castle rights ----
constexpr int CASTLE_WHITE_KING = 1;
constexpr int CASTLE_WHITE_QUEEN = 2;
constexpr int CASTLE_BLACK_KING = 4;
constexpr int CASTLE_BLACK_QUEEN = 8;

// ---- moves ----
// to-square (64-index) in bits 0-5, from-square in bits 6-11, promotion piece
// in bits 12-13 (knight, bishop, rook, queen), kind in bits 14-15.
constexpr Move MOVE_NONE = 0;
constexpr Move MOVE_NULL = 11;
constexpr int MOVE_CASTLE = 0x4000;
constexpr int MOVE_PROMOTION = 0x8000;
constexpr int MOVE_EN_PASSANT = 0xC000;
constexpr int MOVE_KIND_MASK = 0xC000;
constexpr int MOVE_PROMOTE_KNIGHT = 0x8000, MOVE_PROMOTE_BISHOP = 0x9000, MOVE_PROMOTE_ROOK = 0xA000,
              MOVE_PROMOTE_QUEEN = 0xB000;
constexpr int MOVE_LIST_SIZE = 256;

// ---- values, from the side to move's point of view ----
constexpr Value VALUE_MATE = 30000;
constexpr Value VALUE_INFINITE = 30000;
constexpr Value VALUE_NONE = -32767;
constexpr Value MATE_THRESHOLD = 29744;
constexpr Value VALUE_KNOWN_WIN = 3000;
constexpr Value NULL_VALUE_CAP = 29871;

constexpr int BOUND_NONE = 0;
constexpr int BOUND_UPPER = 1;
constexpr int BOUND_LOWER = 2;
constexpr int BOUND_EXACT = 3;

constexpr int NODE_PV = 4;
constexpr int NODE_SCOUT = 3;
constexpr int NODE_AFTER_NULL = 1;

// ---- engine-wide limits ----
constexpr int MAX_THREADS = 16;
constexpr int MAX_DEPTH = 64;
constexpr int MAX_HEIGHT = 256;  // per-height records hold this many entries (heights 0 .. 255)
constexpr int PV_MAX = 256;
constexpr int KEY_HISTORY_SIZE = 4096;

// Endgame bitbases through an external library loaded at run time.
//
// Positions of up to five men (kings included) can be looked up in the
// bitbase library found in the directory "Bitbases Path" names. The library
// is optional: without it the engine plays on its own endgame knowledge. The
// full-width search asks only one thing of a probe: is this position a known
// draw? A found value of 0 is a draw; the sign of any other value says which
// side wins, from the side to move's point of view.
//
// The library interface is two C entry points:
//   load_egbb_5men(path, cache bytes, load options) -> nonzero when it found
//     bitbase files in path;
//   probe_egbb_5men(side, white king, black king, piece 1, square 1,
//     piece 2, square 2, piece 3, square 3) -> the value or BITBASE_NOT_FOUND.
// Squares are 64-indices (a1 = 0, h8 = 63), the side to move 0 for White and
// 1 for Black, and the men besides the kings come in a fixed order with the
// piece codes below; unused pairs are (0, 0).
#pragma once

#include <atomic>

#if defined(_WIN32) && !defined(_WIN64)
#define BITBASE_CDECL __cdecl
#else
#define BITBASE_CDECL
#endif

extern "C" {
typedef int(BITBASE_CDECL* BitbaseLoadFn)(char* path, int cache_size, int load_options);
typedef int(BITBASE_CDECL* BitbaseProbeFn)(int side, int white_king, int black_king, int piece1, int square1,
                                           int piece2, int square2, int piece3, int square3);
}

// The probe's answer for a position whose bitbase the library does not have.
constexpr int BITBASE_NOT_FOUND = 99999;
// Piece codes of the library interface; 0 is no piece.
constexpr int BITBASE_WHITE_KING = 1, BITBASE_WHITE_QUEEN = 2, BITBASE_WHITE_ROOK = 3, BITBASE_WHITE_BISHOP = 4,
              BITBASE_WHITE_KNIGHT = 5, BITBASE_WHITE_PAWN = 6;
constexpr int BITBASE_BLACK_KING = 7, BITBASE_BLACK_QUEEN = 8, BITBASE_BLACK_ROOK = 9, BITBASE_BLACK_BISHOP = 10,
              BITBASE_BLACK_KNIGHT = 11, BITBASE_BLACK_PAWN = 12;
// The library file name is the path text and this name in a buffer of this
// size, terminator included; a longer path cannot be used.
constexpr int BITBASE_NAME_SIZE = 256;

// Set by the caller of bitbase_load from its result; the search probes only
// while it is set.
extern std::atomic<bool> bitbases_loaded;

// Unloads the library loaded before, then loads the library in path (a
// directory ending in a separator) and initialises it with the bitbase files
// of that directory and a cache of cache_bytes. Returns 1 when the library,
// both entry points and some bitbase files were found, 0 otherwise (the
// engine then stays without bitbases). Runs only while no search runs.
int bitbase_load(const char* path, int cache_bytes);

struct Position;
// Probes the bitbases for pos (at most five men). Returns true and sets value
// (side to move's view, 0 = draw) when the library knows the position.
// Positions with an en-passant square or castle rights are not probed: the
// interface cannot pass them.
bool bitbase_probe_position(const Position& pos, int& value);

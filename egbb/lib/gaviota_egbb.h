// The engine's bitbase library over Gaviota tablebases.
//
// It answers the engine's two-entry bitbase interface from Gaviota table
// files (kqk.gtb.cp4 and the like, 3 to 5 men) through libgaviotatb. The
// tables are the ones found in the directory given to load_egbb_5men and in
// its immediate subdirectories, so a Gaviota folder can be used as it is, or
// linked into the folder that holds this library.
//
// Gaviota tables hold the distance to mate, so a decisive answer says how
// far the mate is: GAVIOTA_EGBB_WIN minus the plies to mate, positive when
// the side to move mates, negative when it is mated; 0 is a draw.
#pragma once

extern "C" {

// Finds the tables in path and its immediate subdirectories and sets up a
// cache of cache_size bytes. load_options is not used. Returns 1 when some
// table was found, 0 when none was (the probe then knows no position). A
// second call replaces the tables and the cache of the first.
int load_egbb_5men(char* path, int cache_size, int load_options);

// side: 0 White to move, 1 Black. Squares a1 = 0 .. h8 = 63. Pieces: white
// king 1, queen 2, rook 3, bishop 4, knight 5, pawn 6; black 7 .. 12 in the
// same order; a pair with piece 0 is unused. Returns 0 for a draw, the value
// above for a win or a loss, and 99999 when the position's table is not
// loaded or the arguments are not a legal position. Safe to call from many
// threads at once.
int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1, int piece2, int square2,
                    int piece3, int square3);
}

constexpr int GAVIOTA_EGBB_WIN = 10000;
constexpr int GAVIOTA_EGBB_NOT_FOUND = 99999;

// Evaluation weights and constant tables.
//
// pst_table holds, per piece index (white even, black odd) and 64-index
// square, the opening and endgame piece-square values from White's point of
// view (black entries are negated mirrors of the white ones). Positions sum
// it incrementally into psq_opening / psq_endgame.
#pragma once

#include <cstdint>

extern int16_t pst_table[12][64][2];

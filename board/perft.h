// Perft: the number of leaves of the legal-move tree to a fixed depth, the
// standard correctness test of a move generator. The last ply is counted
// without making its moves (bulk counting).
#pragma once

#include <cstdint>

#include "board/position.h"

uint64_t perft(Position& pos, int depth);

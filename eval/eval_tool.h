// The eval command-line tool: "tarnwhistle eval [FEN]" prints the static
// evaluation of a position term by term, opening and endgame figures, the
// phase and the win-chance multipliers, so a person can see why a position
// scores what it scores. The figures come from the evaluation itself run
// with a trace record, never from a second copy of its arithmetic.
//
// "tarnwhistle eval --speed [COUNT]" measures evaluations per second over a
// fixed set of positions from seeded random play-outs, once with every
// material and pawn record computed afresh (cold caches) and once with the
// caches filled (warm).
#pragma once

#include <cstdio>

#include "board/position.h"
#include "eval/eval.h"

// Seed positions of the speed measurement's random play-outs: the start,
// middlegames and endgames, with and without pawns.
constexpr int EVAL_SEED_COUNT = 6;
extern const char* const EVAL_SEED_FENS[EVAL_SEED_COUNT];

// Evaluates pos with the full window on thread 0 and prints the breakdown.
int eval_print_breakdown(FILE* out, Position& pos);
// Sets up tables and options for one thread, then runs the tool on argv[2..].
int eval_tool_main(int argc, char** argv);

// The search driver: the one entry point of a search, run by the go command
// on the main thread.
//
// It asks the opening book first. Otherwise it builds the legal root moves
// and searches them to depth 1 on the main thread alone (the one-ply
// pre-search), which gives every root move an exact score: the list is
// ordered by it for every thread, and a first move 150 or more ahead of the
// second is an easy move that may be played early. Then the helpers are
// woken, thread 0 runs its own iterative deepening, and when it returns the
// driver waits (blocked, not spinning) until every helper has stopped before
// it settles last_complete_depth. The result is left in SearchBestAtDepth for
// send_best_move.
//
// A position without exactly one king per side is not searched at all: the
// move generator and the evaluation assume both kings, so the driver reports
// the fault and leaves the records empty (the bestmove is then "0000").
#pragma once

#include "board/movegen.h"

// The legal moves of root_position, in generation order, as the last search
// found them.
extern MoveList root_moves;

// Precondition: search_clear has run and the search limits are set.
void search();

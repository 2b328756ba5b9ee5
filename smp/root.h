// The root move search: one thread's list of root moves searched to one
// depth, the top of the alpha-beta tree.
//
// The first move (and, with "MultiPV" k, the first k moves) gets the full
// window; every later move is first tried with a null window at the best
// score so far and re-searched with the full window only when it beats it.
// There are no aspiration windows. Every improvement is recorded in the
// thread's thread_best row for the depth and merged and reported at once
// (smp/report.h). At the end the list is re-sorted by the scores found,
// stably, so the next iteration starts with the best move.
//
// When several threads search one depth they divide the root moves through
// the depth's claim table: a thread searching a move past the multi-PV ones
// writes it into root_claims[depth], and a thread that finds the move already
// claimed skips it (in mixed style exactly one thread of either kind may
// search a claimed move a second time). A move that turns out to be a new
// best is released again, so the other threads search it too and learn of
// it. The claim table is updated without a lock; a race can at worst let two
// threads claim one move, which costs a duplicate search. A move a thread
// skips keeps the score VALUE_NONE and sorts last in that thread's list.
//
// A thread that joined a depth its admission had already filled searches
// every root move, and would walk the list in step with the threads there.
// So, as at the inner nodes (smp/busy.h), every thread of a several-thread
// search marks the root move it is searching, and a later root move that
// another thread has marked waits for the end of the list.
#pragma once

#include "board/position.h"
#include "smp/state.h"

// Searches root.list at depth for thread. first_iteration (only the one-ply
// pre-search of the driver) searches every move with the full window, so
// every move gets an exact score. Returns the best score, or, when the
// global stop interrupts, the score of the move being searched (the caller
// ignores it; the list is then left unsorted).
int search_root(SearchRoot& root, Position& pos, int depth, bool first_iteration, ThreadId thread);

// Stable sort of a root list by score, highest first; equal scores keep their
// order.
void root_list_sort(MoveList& list);

// Moves m to the front of a root list, the others keeping their order; a
// list without m stays as it is.
void root_list_to_front(MoveList& list, Move m);

// Number of earlier positions, at even distances 4, 6, ... back (bounded by
// the fifty-move count and by the keys kept), with the same key as pos.
int root_repetition_count(const Position& pos);

// Root-move claims at depth. root_claim_take: true when the thread may search
// m (it claimed it, or in mixed style it is the one further thread allowed).
bool root_claim_take(int depth, Move m, bool mixed_multi, bool tactical);
// Frees the first entry holding m at depth and at depth + 1.
void root_claim_release(int depth, Move m);

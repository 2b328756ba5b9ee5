// Moves other threads are searching right now.
//
// With several threads on one depth every thread walks the same tree in the
// same order, sharing only the transposition table, and two threads that
// reach a node together would search its moves in step, each finding
// nothing of the other's in the table. So a thread marks the move it is
// searching at a node of some depth in this small table, keyed by the
// node's position key and the move, and a thread arriving at the same node
// that finds a later move marked by another thread leaves it for the end of
// its move list: by then the other thread has usually stored the result,
// and the move costs a table probe instead of a second search. The first
// move of a node is never put off (its value is what the other moves are
// measured against).
//
// The table is a fixed array of relaxed atomic words; an entry holds the
// combined key of node and move, zero when free. Collisions only cost a
// needless deferral or a missed one; nothing here can change a value.
// Used only with two or more threads, so a one-thread search is untouched.
#pragma once

#include <cstdint>

#include "board/types.h"

// Nodes at least this deep mark and defer their moves: below it a move is
// searched faster than other threads could make use of the mark.
constexpr int BUSY_MIN_DEPTH = 5;
// Moves one node can put off; any further marked move is searched at once.
constexpr int BUSY_DEFER_MAX = 32;

// Whether another thread is searching move m at the node with key `key`.
bool busy_is_marked(HashKey key, Move m);
// Marks move m at the node as being searched; returns the word written, to
// be passed to busy_unmark after the search of the move.
uint64_t busy_mark(HashKey key, Move m);
// Frees the mark, unless another thread has taken its slot meanwhile.
void busy_unmark(uint64_t word);
// Frees every entry (a new search).
void busy_clear();

// Worker threads and their iterative deepening.
//
// The search does not split the tree. Every thread (thread 0, the main
// thread, and helpers 1 .. thread_count - 1) runs its own complete iterative
// deepening on its own copy of the root position, sharing only the
// transposition table and the records of smp/state.h. What keeps them from
// doing the same work is the depth claim: after each iteration a thread takes
// the lowest deeper depth that fewer than threads_per_depth threads of its
// kind (tactical or positional) have taken, so the threads spread over
// consecutive depths, and within one depth over different root moves
// (smp/root.h). get_last_complete_depth decides which depth counts as
// finished: one that as many threads have finished as were admitted to it.
// A thread still searching a depth that others have finished gives it up
// and takes an open one: its result could no longer change the move.
//
// Helpers are created once and parked between searches. Parking is a mutex,
// a condition variable and a wake flag per helper: a wake that arrives after
// the helper has reported `stopped` but before it has gone to sleep is kept
// in the flag, so it can never be lost. The main thread waits for the helpers
// on a condition variable as well, so no core spins while it waits.
#pragma once

#include "board/types.h"

// Creates the helper threads 1 .. thread_count - 1 that do not exist yet,
// parked. A helper that cannot be created is left out of every search; the
// creation is tried again at the next call.
void search_threads_create();
// The body of helper thread `thread`: park, and on every wake either end
// (quit_threads) or run one search_smp and report `stopped`.
void search_thread(ThreadId thread);
// Wakes helpers 1 .. thread_count - 1 (for a search, or to end at quit).
void resume_threads();
// Whether helper `thread` exists and takes part in searches (a helper woken
// with quit_threads set ends and no longer exists).
bool search_thread_exists(ThreadId thread);
// The main thread, after its own search_smp: blocks until every existing
// helper below thread_count has set its `stopped` flag.
void search_wait_for_helpers();

// One thread's iterative deepening; returns when the search is over for it.
void search_smp(ThreadId thread);
// Recomputes last_complete_depth and last_complete_depth_tactical from the
// depth-claim counters.
void get_last_complete_depth();

// The admission limit of one depth: the smaller of threads_per_depth and the
// number of root moves (count).
int search_depth_admission(int count);
// Threads of one kind (tactical or positional) that take part in the search:
// thread 0 and the helpers below thread_count that exist.
int search_kind_threads(bool tactical);
// The admission limit of one depth for one kind: search_depth_admission,
// but never more than the threads the kind has, so a kind short of threads
// still completes its depths.
int search_kind_admission(bool tactical, int count);
// The depth a thread of the given kind takes after last_depth: the lowest
// deeper depth that fewer than lim threads of its kind have taken, which it
// marks as taken by itself. MAX_DEPTH when no depth is left. With several
// threads it never goes more than one past the lowest unfinished depth of
// its kind: a thread that would, joins the one of the two lowest unfinished
// depths with fewer threads of its kind (the lower on a tie). Under a depth
// limit no thread goes past it.
int search_take_depth(ThreadId thread, bool tactical, int last_depth, int lim);

// Whether the iteration `thread` is searching is already completed by other
// threads (the depth is at or below the last completed depth of its kind).
// Its work can no longer change the move played, so it is given up: the
// thread's `abandon` flag is raised, its search unwinds like a stopped one,
// and it takes a new depth on the table the others have filled. Never with
// one thread.
bool search_iteration_superseded(ThreadId thread);

// The rules that end a timed search after a completed depth, on the figures
// of that depth: none fires on a bad depth (falling score, repetition) or
// while the last move's mate is not confirmed (mate_allowed clear); the
// normal time, once used, ends it; an easy move whose best move did not
// change ends it after an eighth of the normal time; a quiet depth (no
// change) after 0.6 of it, unless options changed during the game.
bool search_time_rules_fire(double elapsed, double normal, bool easy, bool bad, bool change, bool mate_allowed,
                            bool options_changed);

// The share of the normal time after which an easy move is played.
constexpr double EASY_MOVE_SHARE = 0.125;

// Whether the easy move is due now, in the middle of an iteration: a
// completed depth found it (easy, no change, no trouble, mate allowed) too
// early to play it, the eighth of the normal time has passed since, and no
// thread has met a better move or trouble at the root meanwhile. Deep
// iterations can take many times the eighth, on several threads above all,
// and waiting for the next one to complete would let the easy move wait
// for the extended time.
bool search_easy_move_due(double elapsed, double normal);

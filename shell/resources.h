// Engine resources: the thread count and the lazy set-up of everything that
// is sized by options or by the thread count (transposition table,
// per-thread material and pawn caches, evaluation weights, the book, helper
// threads).
//
// The set-up is lazy so that the setoption commands a front end sends right
// after uci take effect before anything is allocated: engine_init runs on the
// first go, position or idle isready. Later option changes rebuild only what
// depends on them, through the resources_* functions below; each is the one
// place its subsystem joins the command loop.
#pragma once

extern int cpu_count;     // processors reported by the system, at most 16
extern int thread_count;  // search threads, 1 .. cpu_count; thread 0 is the main thread

// Runs the set-up once; does nothing when engine_initialised is set.
void engine_init();

// thread_count for a requested number of threads: at least 1, at most cpu_count.
int resources_thread_count_for(int requested);

// Reads "Bitbases Path" and "Bitbases Cache Size", (re)loads the bitbase
// library, sets bitbases_loaded and prints "EgbbProbe IS/NOT Loaded!".
void resources_bitbases_load();

// "Hash" changed after engine_init and reads 16 or more: a new table.
void resources_trans_resize();
// ucinewgame: the transposition table back to empty, date 0.
void resources_trans_clear();
// Killer and history tables of every thread and the move-ordering stage table.
void resources_ordering_reset();
// Pawn-structure weight and evaluation weights from their options.
void resources_eval_weights();
// book_close: closes the book, reopens "BookFile" when "OwnBook" is on and
// re-reads "Max Book Moves".
void resources_book_reset();
// "Number of Threads" changed: per-thread caches anew, missing helper threads.
void resources_threads_changed();
// quit: wake the helper threads so that they see quit_threads and end.
void resources_threads_release();

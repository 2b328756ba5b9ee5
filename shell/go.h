// The go command: the limits of one search and the time allocation.
//
// parse_go reads the keywords of the command, turns the clock situation into
// a depth limit and three time budgets (SearchLimits), runs the search on
// the main thread and sends the bestmove unless go infinite / go ponder
// holds it for stop or ponderhit.
//
// The three budgets, in seconds: time_normal is tested between iterations
// (no new iteration is started past it), time_extended by the input poll
// (past it the search stops as soon as it is at the start of an iteration
// that is going well), time_max by the input poll unconditionally. From the
// clock a move gets about 1/mtg of what is left after a reserve, more when
// pondering or right after an option change, and never more than a fixed
// share of the clock. A fixed move time (go movetime, or the option "Search
// Time") must be kept: all three budgets are then that time less a safety
// margin for the unwinding of the search and the output of the move.
//
// Front ends send more than the clock: "nodes N" ends the search after about
// N nodes of all threads, and "searchmoves m1 m2 ..." limits the root to the
// legal moves among those listed (to all of them when none is legal). A
// limit must never turn into an endless search: a negative argument, or one
// that is missing, gives the smallest limit of its kind (a clock or move
// time of 0, depth 1, mate in 1, 0 nodes), and an argument beyond its range
// saturates.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/movegen.h"

// Limits of the running search; reset by search_limits_clear at start-up and
// at the start of every go. Written before the search starts and read by the
// search threads; only infinite_or_ponder changes during a search (ponderhit,
// run from thread 0's input poll, clears it), so only it is atomic.
struct SearchLimits {
  std::atomic<bool> infinite_or_ponder;  // never stop on time; ponderhit clears it
  bool depth_limited;
  int depth_limit;
  bool time_limited;
  double time_normal;    // seconds, tested between iterations
  double time_extended;  // seconds, tested by the input poll
  double time_max;       // seconds, hard limit
  bool nodes_limited;
  uint64_t node_limit;   // nodes of all threads together
  int searchmoves_count; // 0: every root move is searched
  Move searchmoves[MOVE_LIST_SIZE];
};

extern SearchLimits search_limits;

// The keywords of one go command. Times in seconds; -1 when absent. A
// negative or missing argument has already become the smallest limit.
struct GoCommand {
  double wtime, btime, winc, binc, movetime;
  int depth, mate, movestogo;  // -1 when absent
  bool infinite, ponder;
  long long nodes;             // -1 when absent
  int searchmoves_count;       // the move texts after "searchmoves", up to the next keyword
  const char* searchmoves[MOVE_LIST_SIZE];  // point into the parsed line
};

// The budgets for one search, from the side to move's clock.
struct TimeBudget {
  bool time_limited;
  double normal, extended, max;
  bool used_clock;  // allocated from the clock (such a go clears options_changed)
};

// Safety margin of a fixed move time: min(MOVETIME_MARGIN, half the time).
constexpr double MOVETIME_MARGIN = 0.05;

void search_limits_clear();
// Reads the tokens after "go" (blanks and tabs separate them); the line is
// split in place. Prints "parse_go(): missing argument" for a keyword
// without its argument.
GoCommand go_parse_command(char* line);
// The budgets: movetime in seconds (-1 absent), else time and inc of the
// side to move (-1 absent), movestogo (-1 absent), whether the search
// ponders (go ponder or the option "Ponder") and whether options changed
// since the last search.
TimeBudget go_time_budget(double movetime, double time, double inc, int movestogo, bool ponder, bool changed);
// The whole go command line, split in place. Returns after the search and,
// unless the move is held for stop/ponderhit, after the bestmove line.
void parse_go(char* line);
// Keeps the moves of the list that "go searchmoves" named, in their order;
// the list stays whole when it holds none of them.
void go_restrict_root_moves(MoveList& list);

// ---- the command loop's access to the search records and the best move ----
// Reset of the shared search records (search_clear).
void search_state_reset();
// stop during a search: ask every thread 0 .. thread_count - 1 to stop.
void search_request_stop();
// The multi-PV count of the next search: the option "MultiPV" minus one,
// brought into range.
void search_set_multipv_from_option();
// Sends the bestmove held back by go infinite / go ponder (send_best_move).
void search_release_bestmove();

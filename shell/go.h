// The go command: its search limits, and the plug-in points through which
// the command loop reaches the search.
//
// parse_go below is a stand-in until the search lands: it answers every go
// with the first legal move of the root position. The command-loop states
// (searching, held bestmove for go infinite / go ponder) already behave as
// they will with the real search, so the protocol can be tested end to end.
#pragma once

#include <atomic>

// Limits of the running search; reset by search_limits_clear at start-up and
// at the start of every go. The search threads read them; only
// infinite_or_ponder changes during a search (ponderhit clears it).
struct SearchLimits {
  std::atomic<bool> infinite_or_ponder;  // never stop on time; ponderhit clears it
  bool depth_limited;
  int depth_limit;
  bool time_limited;
  double time_normal;    // seconds, tested between iterations
  double time_extended;  // seconds, tested by the input poll
  double time_max;       // seconds, hard limit
};

extern SearchLimits search_limits;

void search_limits_clear();
// The whole go command line, split in place. Returns after the search and,
// unless the move is held for stop/ponderhit, after the bestmove line.
void parse_go(char* line);

// ---- plug-in points for the search records and the best move ----
// Reset of the shared search records before a search (search_clear).
void search_state_reset();
// stop during a search: ask every thread 0 .. thread_count - 1 to stop.
void search_request_stop();
// The multi-PV count of the next search: the option "MultiPV" minus one.
void search_set_multipv(int multipv_last);
// Sends the bestmove held back by go infinite / go ponder (send_best_move).
void search_release_bestmove();

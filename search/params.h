// Search parameters: the option values that steer pruning, reductions and
// extensions, read once per search and thread into plain fields so the
// search never parses an option text at a node.
//
// Every search thread is either tactical or positional. "Playing Style"
// "Tactical" or "Positional" makes all threads alike; "Mixed" makes the lower
// half of the threads tactical and the upper half positional, so one search
// runs two differently tuned searches side by side on the shared
// transposition table (mixed_multi says this is happening).
//
// One record per thread: a thread fills its own row at the start of its
// search and reads only its own row. The members that are the same for all
// threads (every thread loads the same options and root position) are kept
// in each row too, so no two threads ever write the same memory and nothing
// needs a lock or an atomic.
//
// Each numeric option is clamped to its declared range when read: option
// values are texts that setoption stores unchecked, and several of these
// index tables (futility margins by depth) or bound loops.
#pragma once

#include "board/position.h"

constexpr int FUTILITY_DEPTH_MAX = 6;

// One row per thread, each on its own cache lines: the full-width search
// rewrites qs_check_limit at every node while the other threads read their
// own rows at every node.
struct alignas(64) SearchParams {
  bool mixed_multi;        // style "Mixed" with at least two threads
  bool tactical;           // this thread searches in the tactical style
  int history_threshold;   // success rate (16384 scale) below which late moves are reduced
  bool history_drop;       // "History Drop"
  int tactical_depth;      // depth bound of the pruning rules and tactical reductions
  bool drop_hangers;       // "Drop Brix's Hangers"
  bool reduce_hangers;     // "Reduce Brix's Hangers"
  bool wsd;                // fail-high handling at PV nodes
  int futility_depth;      // 0 .. FUTILITY_DEPTH_MAX
  int futility_margin[FUTILITY_DEPTH_MAX + 1];  // indexed by depth 1..6; [0] unused (0)
  bool delta_pruning;      // "Delta Pruning"
  int delta_margin;        // "Delta Margin"
  int qs_check_plies;      // "Quiescence Check Plies", 0..2
  int qs_check_limit;      // quiescence depth from which quiet checks are generated
  bool root_alpha;         // "Root Alpha"
};

extern SearchParams search_params[MAX_THREADS];

// How "Playing Style" divides the threads: "Tactical" and "Positional"
// (in any case of letters) make every thread alike; every other text, "Mixed"
// among them, mixes the kinds once there are two threads or more.
bool search_style_mixed();
// Whether thread `thread` searches in the tactical style under the current
// "Playing Style" and thread_count: in a mixed search the threads whose
// number times 2 is below thread_count.
bool search_thread_tactical(ThreadId thread);

// Fills search_params[thread] from the options and the position to search.
void search_params_load(const Position& pos, ThreadId thread);

// The integer value of a spin option, brought into [low, high].
int search_option_clamped(const char* name, int low, int high);

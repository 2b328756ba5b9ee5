// The shared search records: what every search thread knows about the running
// search, and the bookkeeping by which the threads divide the work.
//
// Everything is a statically sized global array indexed by ThreadId first
// (0 .. MAX_THREADS - 1, thread 0 being the main thread) and by iteration
// depth (0 .. MAX_DEPTH - 1); nothing is allocated per search. A thread writes
// only its own rows. The few fields that other threads read or write while
// the search runs (the stop flags, the claim counters and tables, the node
// and height counters that thread 0 sums for its reports, the depth of the
// root move in progress that the polls read) are std::atomic and
// are accessed with relaxed loads and stores, except `stopped`, which a
// helper sets with release after its last write so that the main thread's
// acquire load sees those writes. SearchBestAtDepth is written only under
// report_lock (or after every helper has stopped).
//
// The global stop of a search is the `stop` field of search_info[0]: every
// loop of the search tests it and unwinds when it is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "board/movegen.h"
#include "board/position.h"

// Moves a depth's root-claim table holds.
constexpr int ROOT_CLAIM_MAX = 256;
// Input is polled every this many nodes of a thread.
constexpr int POLL_INTERVAL = 10000;

// Each record takes whole cache lines, and the node countdown that its thread
// writes at every node has a line of its own: the global stop in record 0 is
// read at every node by every thread and must not share a line with a
// counter another thread keeps writing.
struct alignas(64) SearchInfo {
  std::atomic<bool> stop_requested;  // `stop` command seen; the thread's next poll raises the global stop
  std::atomic<bool> stopped;         // the thread has left search_smp (release / acquire)
  std::atomic<bool> stop;            // of search_info[0]: the global stop
  std::atomic<bool> abandon;         // the thread's iteration is already completed by others: unwind it
  alignas(64) int poll_countdown;    // nodes left before the next poll
  int poll_interval;                 // reload value of poll_countdown
  double last_report_time;           // thread 0: elapsed at the last status line
};

struct SearchTimer {
  double start_real;  // seconds of the monotonic clock at start
  double start_cpu;   // process cpu seconds at start
  double acc_real;    // time accumulated before the last start (nothing stops the timer: 0)
  double acc_cpu;
  bool running;
};

// Cache-line aligned: each thread writes its board and node counter at every
// node, and must not share a line with its neighbour's.
struct alignas(64) ThreadState {
  Position position;  // the thread's own copy of the root position
  SearchTimer timer;
  std::atomic<int> seldepth;      // greatest height reached in this search
  int depth;                      // depth of the current iteration
  int bitbase_height_limit;       // bitbases are probed only up to this height
  std::atomic<uint64_t> nodes;    // nodes of this search (thread 0 sums them)
  double elapsed;                 // seconds since the timer started
  double cpu_load;                // 0 .. 1
};

struct SearchRoot {
  MoveList list;  // the thread's own ordering of the root moves
  // The root move in progress: depth, move, index in the list and list
  // size. Every thread's poll reads the depth (the extended-time rule asks
  // where the whole search stands); the rest is the thread's own.
  std::atomic<int> cur_depth;
  int cur_move;
  int cur_index;
  int cur_count;
  std::atomic<bool> bad;     // iteration in trouble (score fell, or repetition)
  std::atomic<bool> change;  // the best move changed from the previous depth's during the iteration
  std::atomic<bool> easy;    // first move far ahead of the second; any thread may clear it
  std::atomic<bool> flag;    // this thread asks the whole search to stop
  // The thread joined its depth beyond the admission limit: it searches
  // every root move itself, claiming none and skipping none, and so
  // completes the depth on its own when it finishes first. Written by the
  // thread when it takes a depth, read by it alone.
  bool joined;
};

struct SearchBest {
  uint32_t move;  // best root move, 0 = none
  int value;      // from the root side's view; VALUE_NONE = no result
  int bound;      // 0, BOUND_UPPER, BOUND_LOWER or BOUND_EXACT
  Move pv[PV_MAX];  // starts with move, ended by 0 (readers also stop at MOVE_NULL)
};

extern SearchInfo search_info[MAX_THREADS];
extern ThreadState thread_states[MAX_THREADS];
extern SearchRoot search_roots[MAX_THREADS];

// Merged results per depth (under report_lock) and each thread's own.
extern SearchBest SearchBestAtDepth[MAX_DEPTH];
extern SearchBest thread_best[MAX_THREADS][MAX_DEPTH];

// Depth-claim counters, [thread][depth]: a thread adds 1 to its own cell of the
// started table of its kind when it takes a depth, and of the done table when
// it completes it.
extern std::atomic<int> depth_started_tactical[MAX_THREADS][MAX_DEPTH];
extern std::atomic<int> depth_started_positional[MAX_THREADS][MAX_DEPTH];
extern std::atomic<int> depth_done_tactical[MAX_THREADS][MAX_DEPTH];
extern std::atomic<int> depth_done_positional[MAX_THREADS][MAX_DEPTH];

// Root-move claims per depth: claimed move codes (0 = free), who found them
// (1 tactical, 2 positional, 3 both) and how many entries are in use.
extern std::atomic<uint32_t> root_claims[MAX_DEPTH][ROOT_CLAIM_MAX];
extern std::atomic<uint8_t> root_claim_kinds[MAX_DEPTH][ROOT_CLAIM_MAX];
extern std::atomic<int> root_claim_count[MAX_DEPTH];

// Best root score found at each depth by any thread ("Root Alpha").
extern std::atomic<int> root_alpha_floor[MAX_DEPTH];
// Last depth each thread completed.
extern std::atomic<int> thread_depth[MAX_THREADS];
// The thread's root search runs the current root move with a full window.
// Each thread reads and writes only its own entry.
extern bool root_full_window[MAX_THREADS];

extern int multipv_last;  // "MultiPV" - 1, clamped to 0 .. MULTIPV_MAX - 1
extern std::atomic<int> last_complete_depth;
extern std::atomic<int> last_complete_depth_tactical;
extern int threads_per_depth;  // 1 .. thread_count
extern std::atomic<bool> pending_report;
extern std::atomic<int> pending_depth;
extern std::atomic<bool> mate_found;
extern std::atomic<bool> main_phase;
// A completed depth found the easy move and only the clock kept it from
// being played (see search_easy_move_due).
extern std::atomic<bool> easy_move_pending;
// Guards the merging and reporting of root results.
extern std::mutex report_lock;

// Highest value the "MultiPV" option may take.
constexpr int MULTIPV_MAX = 40;

// The reset before every search (and once at start-up).
void search_clear();
// "MultiPV" - 1, with an out-of-range option value brought into 1 .. MULTIPV_MAX.
int multipv_last_from_option();

// Timer start: running, everything 0, then the current clock readings.
void search_timer_start(SearchTimer& timer);
// Real time of the timer in seconds (0 if negative).
double timer_real_seconds(const SearchTimer& timer);
// Processor time over real time, 0 .. 1 (0 while either is not positive).
double timer_cpu_load(const SearchTimer& timer);
// Refreshes the thread's elapsed and cpu_load from its timer.
void search_time_update(ThreadId thread);

// Sums of a depth-claim table's cells at depth over threads 0 .. thread_count - 1.
int count_started_tactical(int depth);
int count_started_positional(int depth);
int count_done_tactical(int depth);
int count_done_positional(int depth);

// Copies a principal variation up to its first 0 or MOVE_NULL, then ends it
// with 0. dst holds PV_MAX moves; a longer source is cut to PV_MAX - 1 moves.
void pv_copy(Move* dst, const Move* src);
// Copies a root move list: count, and the moves and scores below it.
void root_list_copy(MoveList& dst, const MoveList& src);

// A thread's node counter and greatest height: only the owning thread writes
// them, so a relaxed load and store (no read-modify-write) is enough.
inline void search_count_node(ThreadId thread, int height) {
  ThreadState& ts = thread_states[thread];
  ts.nodes.store(ts.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (height > ts.seldepth.load(std::memory_order_relaxed)) ts.seldepth.store(height, std::memory_order_relaxed);
}
// A thread's search unwinds when the whole search stops, or when the thread
// gives up its own iteration because another thread has already completed
// that depth.
inline bool search_stopped(ThreadId thread) {
  return search_info[0].stop.load(std::memory_order_relaxed) ||
         search_info[thread].abandon.load(std::memory_order_relaxed);
}

// The shared search records and their reset. See smp/state.h.
#include "smp/state.h"

#include "platform/clock.h"
#include "search/params.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"

SearchInfo search_info[MAX_THREADS];
ThreadState thread_states[MAX_THREADS];
SearchRoot search_roots[MAX_THREADS];

// Static storage starts zeroed, and only best_clear gives the rows their empty form, so
// search_clear has to run before a reader tests for VALUE_NONE.
SearchBest SearchBestAtDepth[MAX_DEPTH];
SearchBest thread_best[MAX_THREADS][MAX_DEPTH];

std::atomic<int> depth_started_tactical[MAX_THREADS][MAX_DEPTH];
std::atomic<int> depth_started_positional[MAX_THREADS][MAX_DEPTH];
std::atomic<int> depth_done_tactical[MAX_THREADS][MAX_DEPTH];
std::atomic<int> depth_done_positional[MAX_THREADS][MAX_DEPTH];

std::atomic<uint32_t> root_claims[MAX_DEPTH][ROOT_CLAIM_MAX];
std::atomic<uint8_t> root_claim_kinds[MAX_DEPTH][ROOT_CLAIM_MAX];
std::atomic<int> root_claim_count[MAX_DEPTH];

std::atomic<int> root_alpha_floor[MAX_DEPTH];
std::atomic<int> thread_depth[MAX_THREADS];
bool root_full_window[MAX_THREADS];

int multipv_last = 0;
std::atomic<int> last_complete_depth{0};
std::atomic<int> last_complete_depth_tactical{0};
int threads_per_depth = 1;
std::atomic<bool> pending_report{false};
std::atomic<int> pending_depth{0};
std::atomic<bool> mate_found{false};
std::atomic<bool> easy_move_pending{false};
std::atomic<bool> main_phase{false};
std::mutex report_lock;

namespace {

// Relaxed accesses order nothing between threads. A helper sees the values of a reset made before
// resume_threads through the parking mutex that both sides lock.
constexpr auto RELAXED = std::memory_order_relaxed;

// thread_count as the records may use it: never outside 1 .. MAX_THREADS.
int threads_in_use() {
  if (thread_count < 1) return 1;
  if (thread_count > MAX_THREADS) return MAX_THREADS;
  return thread_count;
}

// Only the first pv entry is cleared: readers stop at MOVE_NONE, so the old moves behind it are
// never reached.
void best_clear(SearchBest& best) {
  best.move = 0;
  best.value = VALUE_NONE;
  best.bound = BOUND_NONE;
  best.pv[0] = MOVE_NONE;
}

// The cells are read one after another while their owners may be adding to them, so the sum is no
// snapshot. Within a search the cells only grow, so it can lag behind but never run ahead.
int count_cells(std::atomic<int> (&table)[MAX_THREADS][MAX_DEPTH], int depth) {
  if (depth < 0 || depth >= MAX_DEPTH) return 0;
  int sum = 0;
  for (int t = 0, n = threads_in_use(); t < n; t++) sum += table[t][depth].load(RELAXED);
  return sum;
}

double clock_real_seconds() { return static_cast<double>(platform_time_ms()) / 1000.0; }

}  // namespace

int multipv_last_from_option() {
  int multipv = option_get_int("MultiPV");
  if (multipv < 1) multipv = 1;
  if (multipv > MULTIPV_MAX) multipv = MULTIPV_MAX;
  return multipv - 1;
}

// Must run while no helper is searching: it writes other threads' rows and plain, non-atomic
// fields. The root lists and the timers are left untouched.
void search_clear() {
  pending_report.store(false, RELAXED);
  pending_depth.store(0, RELAXED);

  const int threads = threads_in_use();
  for (int t = 0; t < threads; t++) {
    SearchInfo& info = search_info[t];
    info.last_report_time = 0.0;
    info.stop_requested.store(false, RELAXED);
    // Has to be false before the helpers are woken; a true left from the previous search would let
    // search_wait_for_helpers return while they still search.
    info.stopped.store(false, RELAXED);
    info.stop.store(false, RELAXED);
    info.abandon.store(false, RELAXED);
    info.poll_countdown = POLL_INTERVAL;
    info.poll_interval = POLL_INTERVAL;

    for (int d = 0; d < MAX_DEPTH; d++) best_clear(thread_best[t][d]);

    ThreadState& ts = thread_states[t];
    ts.elapsed = 0.0;
    ts.seldepth.store(0, RELAXED);
    ts.nodes.store(0, RELAXED);
    ts.cpu_load = 0.0;

    SearchRoot& root = search_roots[t];
    root.cur_depth.store(0, RELAXED);
    root.cur_move = root.cur_index = root.cur_count = 0;
    root.bad.store(false, RELAXED);
    root.change.store(false, RELAXED);
    root.easy.store(false, RELAXED);
    root.flag.store(false, RELAXED);
    root.joined = false;
  }

  // The option may hold any text: below 1 it would let no thread take a depth.
  int per_depth = option_get_int("Threads Per Depth");
  if (per_depth < 1) per_depth = 1;
  if (per_depth > threads) per_depth = threads;
  // A mixed search splits the threads between two kinds, each of which
  // takes the depths on its own: each kind gets half the threads of a depth.
  if (search_style_mixed()) per_depth = (per_depth + 1) / 2;
  threads_per_depth = per_depth;

  // Otherwise the flag carries over from the previous search. While it is set, the time rules in
  // search_smp end an iteration early only on a new mate score.
  if (game_move_count <= 19 && from_startpos) last_best_was_mate.store(false, RELAXED);

  mate_found.store(false, RELAXED);
  easy_move_pending.store(false, RELAXED);
  last_complete_depth.store(0, RELAXED);
  last_complete_depth_tactical.store(0, RELAXED);

  for (int d = 0; d < MAX_DEPTH; d++) {
    for (int i = 0; i < ROOT_CLAIM_MAX; i++) {
      // Claims are stored by depth, not by search, so an entry left here would make threads skip
      // that move in the new search.
      root_claims[d][i].store(0, RELAXED);
      root_claim_kinds[d][i].store(0, RELAXED);
    }
    root_claim_count[d].store(0, RELAXED);
    root_alpha_floor[d].store(VALUE_NONE, RELAXED);
    for (int t = 0; t < MAX_THREADS; t++) {
      depth_started_tactical[t][d].store(0, RELAXED);
      depth_started_positional[t][d].store(0, RELAXED);
      depth_done_tactical[t][d].store(0, RELAXED);
      depth_done_positional[t][d].store(0, RELAXED);
    }
  }

  for (int d = 0; d < MAX_DEPTH; d++) best_clear(SearchBestAtDepth[d]);

  if (uci_debug && debug_log != nullptr) debug_log_write("search_clear().\n\r");

  // Depth 1 is searched by the driver before the threads start: depths 0 and
  // 1 count as taken and completed by every thread.
  for (int t = 0; t < MAX_THREADS; t++) {
    // Has to follow the zeroing above. With an admission limit of at least 1, the first
    // get_last_complete_depth finds depths 0 and 1 started and depth 2 not, scans from 0 and
    // arrives at 1, although last_complete_depth was reset to 0.
    for (int d = 0; d <= 1; d++) {
      depth_started_tactical[t][d].store(1, RELAXED);
      depth_started_positional[t][d].store(1, RELAXED);
      depth_done_tactical[t][d].store(1, RELAXED);
      depth_done_positional[t][d].store(1, RELAXED);
    }
  }
}

void search_timer_start(SearchTimer& timer) {
  timer.running = true;
  timer.start_real = timer.start_cpu = timer.acc_real = timer.acc_cpu = 0.0;
  timer.start_real = clock_real_seconds();
  timer.start_cpu = platform_cpu_seconds();
}

double timer_real_seconds(const SearchTimer& timer) {
  double real = timer.acc_real;
  if (timer.running) real += clock_real_seconds() - timer.start_real;
  return real < 0.0 ? 0.0 : real;
}

// The cpu time is that of the whole process, so several busy threads can exceed real time: 8 cpu
// seconds in 2 real seconds give 4.0, which is cut to 1.0.
double timer_cpu_load(const SearchTimer& timer) {
  double real = timer_real_seconds(timer);
  double cpu = timer.acc_cpu;
  if (timer.running) cpu += platform_cpu_seconds() - timer.start_cpu;
  if (cpu < 0.0) cpu = 0.0;
  // Also keeps the division below from a zero divisor when the timer is read within the clock's
  // first millisecond.
  if (real <= 0.0 || cpu <= 0.0) return 0.0;
  double load = cpu / real;
  return load > 1.0 ? 1.0 : load;
}

void search_time_update(ThreadId thread) {
  ThreadState& ts = thread_states[thread];
  ts.elapsed = timer_real_seconds(ts.timer);
  ts.cpu_load = timer_cpu_load(ts.timer);
}

int count_started_tactical(int depth) { return count_cells(depth_started_tactical, depth); }
int count_started_positional(int depth) { return count_cells(depth_started_positional, depth); }
int count_done_tactical(int depth) { return count_cells(depth_done_tactical, depth); }
int count_done_positional(int depth) { return count_cells(depth_done_positional, depth); }

// The bound of PV_MAX - 1 reserves the last slot for the terminator. Entries of dst behind the
// terminator keep their old contents.
void pv_copy(Move* dst, const Move* src) {
  int i = 0;
  for (; i < PV_MAX - 1 && src[i] != MOVE_NONE && src[i] != MOVE_NULL; i++) dst[i] = src[i];
  dst[i] = MOVE_NONE;
}

void root_list_copy(MoveList& dst, const MoveList& src) {
  // The clamped count bounds the loop as well as dst.count, so a count out of range can't index
  // past the arrays; a negative one gives an empty list.
  int count = src.count;
  if (count < 0) count = 0;
  if (count > MOVE_LIST_SIZE) count = MOVE_LIST_SIZE;
  dst.count = count;
  for (int i = 0; i < count; i++) {
    dst.moves[i] = src.moves[i];
    dst.scores[i] = src.scores[i];
  }
}

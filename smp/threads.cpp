#include "smp/threads.h"

#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "search/params.h"
#include "search/sort.h"
#include "search/stats.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/report.h"
#include "smp/root.h"
#include "smp/state.h"

namespace {

constexpr auto RELAXED = std::memory_order_relaxed;
// How far past the last completed depth of its kind a thread may take a
// depth: the lowest unfinished depth and the one after it.
constexpr int SCHEDULE_AHEAD = 2;

// Where a parked helper sleeps. `wake` carries a wake-up from resume_threads
// to the helper even when the helper has not reached its wait yet.
struct Parking {
  std::mutex mutex;
  std::condition_variable cv;
  bool wake = false;
};

// Helpers are never joined: quit ends the process while they sleep or
// search. The records they wait on must therefore outlive every static
// destructor, so they are kept in storage that is never destroyed.
union ParkingStore {
  Parking slots[MAX_THREADS];
  ParkingStore() : slots() {}
  ~ParkingStore() {}
};
ParkingStore parking;

// Helpers that exist: set by the main thread when it creates one, cleared by
// the helper itself when it ends at quit.
std::atomic<bool> helper_exists[MAX_THREADS];

// The main thread sleeps here until every helper has stopped.
union DoneStore {
  struct {
    std::mutex mutex;
    std::condition_variable cv;
  } done;
  DoneStore() : done() {}
  ~DoneStore() {}
};
DoneStore done_store;

void park(ThreadId thread) {
  Parking& p = parking.slots[thread];
  std::unique_lock<std::mutex> lock(p.mutex);
  p.cv.wait(lock, [&p] { return p.wake; });
  p.wake = false;
}

void report_stopped(ThreadId thread) {
  search_info[thread].stopped.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> guard(done_store.done.mutex);
  }
  done_store.done.cv.notify_all();
}

std::atomic<int>* started_row(bool tactical, ThreadId thread) {
  return tactical ? depth_started_tactical[thread] : depth_started_positional[thread];
}
std::atomic<int>* done_row(bool tactical, ThreadId thread) {
  return tactical ? depth_done_tactical[thread] : depth_done_positional[thread];
}
int count_started(bool tactical, int depth) {
  return tactical ? count_started_tactical(depth) : count_started_positional(depth);
}

// Only the owning thread writes its cells, so a load and a store suffice.
void add_one(std::atomic<int>& cell) { cell.store(cell.load(RELAXED) + 1, RELAXED); }

// A consistent read of a merged depth result's value and move.
int merged_value(int depth) {
  std::lock_guard<std::mutex> guard(report_lock);
  return SearchBestAtDepth[depth].value;
}
uint32_t merged_move(int depth) {
  std::lock_guard<std::mutex> guard(report_lock);
  return SearchBestAtDepth[depth].move;
}

int count_done(bool tactical, int depth) {
  return tactical ? count_done_tactical(depth) : count_done_positional(depth);
}

// A depth is finished for one kind when as many threads as were admitted
// have finished it. A thread that joined beyond the admission searched every
// root move and counts as the whole admission (search_smp).
bool kind_done(bool tactical, int depth, int lim) { return count_done(tactical, depth) >= lim; }

// The last depth the kind has completed, as far as the shared counters say.
int kind_complete(bool tactical) {
  return tactical && search_style_mixed() ? last_complete_depth_tactical.load(RELAXED)
                                          : last_complete_depth.load(RELAXED);
}

}  // namespace

// ---- helper threads ----

void search_threads_create() {
  for (int t = 1; t < thread_count && t < MAX_THREADS; t++) {
    if (helper_exists[t].load(std::memory_order_acquire)) continue;
    try {
      helper_exists[t].store(true, std::memory_order_release);
      std::thread(search_thread, t).detach();
    } catch (const std::system_error&) {
      // Left out of the searches; the next call tries again.
      helper_exists[t].store(false, std::memory_order_release);
    }
  }
}

bool search_thread_exists(ThreadId thread) {
  return thread > 0 && thread < MAX_THREADS && helper_exists[thread].load(std::memory_order_acquire);
}

void search_thread(ThreadId thread) {
  for (;;) {
    park(thread);
    if (quit_threads.load()) {
      helper_exists[thread].store(false, std::memory_order_release);
      return;
    }
    search_smp(thread);
    debug_log_write("search_thread(), search_smp() exited and thread stopped, ThreadId = %d\n\r", thread);
    report_stopped(thread);
  }
}

void resume_threads() {
  debug_log_write("resume_threads()\n\r");
  for (int t = 1; t < thread_count && t < MAX_THREADS; t++) {
    if (!helper_exists[t].load(std::memory_order_acquire)) continue;
    debug_log_write("resume_threads(), ThreadId = %d\n\r", t);
    Parking& p = parking.slots[t];
    {
      std::lock_guard<std::mutex> guard(p.mutex);
      p.wake = true;
    }
    p.cv.notify_one();
  }
  debug_log_write("resume_threads().\n\r");
}

void search_wait_for_helpers() {
  std::unique_lock<std::mutex> lock(done_store.done.mutex);
  done_store.done.cv.wait(lock, [] {
    for (int t = 1; t < thread_count && t < MAX_THREADS; t++)
      if (helper_exists[t].load(std::memory_order_acquire) && !search_info[t].stopped.load(std::memory_order_acquire))
        return false;
    return true;
  });
}

// ---- depth bookkeeping ----

int search_depth_admission(int count) { return threads_per_depth < count ? threads_per_depth : count; }

int search_kind_threads(bool tactical) {
  int n = 0;
  for (int t = 0; t < thread_count && t < MAX_THREADS; t++)
    if ((t == 0 || search_thread_exists(t)) && search_thread_tactical(t) == tactical) n++;
  return n;
}

int search_kind_admission(bool tactical, int count) {
  const int lim = search_depth_admission(count);
  const int n = search_kind_threads(tactical);
  return n < lim ? n : lim;
}

int search_take_depth(ThreadId thread, bool tactical, int last_depth, int lim) {
  std::atomic<int>* own = started_row(tactical, thread);
  auto free_for_me = [&](int d) { return own[d].load(RELAXED) == 0; };
  int depth = last_depth + 1;
  while (depth < MAX_DEPTH && (count_started(tactical, depth) >= lim || !free_for_me(depth))) depth++;
  // A thread that ran ahead of the depths still being decided would search
  // a depth far beyond them almost from scratch, while the move is chosen
  // from the lower depths. So no thread goes more than one beyond the lowest
  // unfinished depth of its kind: past that it goes back to whichever of
  // the unfinished depths up to there has the fewest threads (the lower on a
  // tie) and that it has not searched yet. A thread that lands on a depth its
  // admission has already filled joins it: it searches every root move,
  // as if alone, on the table the others fill.
  search_roots[thread].joined = false;
  if (thread_count >= 2 && depth < MAX_DEPTH) {
    const int complete = kind_complete(tactical);
    int cap = complete + SCHEDULE_AHEAD;
    // Under "go depth N" a depth past N can never play: every thread
    // helps with the depths up to N instead.
    if (search_limits.depth_limited && cap > search_limits.depth_limit) cap = search_limits.depth_limit;
    if (depth > cap) {
      int pick = -1, fewest = 0;
      for (int d = complete + 1; d <= cap && d < MAX_DEPTH; d++) {
        if (!free_for_me(d)) continue;
        const int n = count_started(tactical, d);
        if (pick < 0 || n < fewest) {
          pick = d;
          fewest = n;
        }
      }
      if (pick >= 0) depth = pick;
    }
    if (depth < MAX_DEPTH && count_started(tactical, depth) >= lim) search_roots[thread].joined = true;
  }
  if (depth < MAX_DEPTH) add_one(own[depth]);
  return depth;
}

bool search_iteration_superseded(ThreadId thread) {
  if (thread_count < 2 || !main_phase.load(RELAXED)) return false;
  if (search_info[thread].abandon.load(RELAXED)) return true;
  if (thread_states[thread].depth > kind_complete(search_params[thread].tactical)) return false;
  search_info[thread].abandon.store(true, RELAXED);
  return true;
}

bool search_time_rules_fire(double elapsed, double normal, bool easy, bool bad, bool change, bool mate_allowed,
                            bool options_changed) {
  if (!mate_allowed || bad) return false;
  if (elapsed >= normal) return true;                                // the time planned for the move is used
  if (elapsed >= EASY_MOVE_SHARE * normal && easy && !change) return true;  // one move far ahead, and it stayed best
  if (elapsed >= 0.6 * normal && !change && !options_changed) return true;  // a quiet iteration late in the budget
  return false;
}

bool search_easy_move_due(double elapsed, double normal) {
  if (elapsed < EASY_MOVE_SHARE * normal || !easy_move_pending.load(RELAXED)) return false;
  for (int t = 0; t < thread_count; t++)
    if (!search_roots[t].easy.load(RELAXED) || search_roots[t].bad.load(RELAXED)) return false;
  return true;
}

void get_last_complete_depth() {
  // "Tactical" and "Positional" use one kind; every other text mixes both
  // once there are two threads.
  const bool positional_only = text_equal_nocase(option_get("Playing Style"), "Positional");
  const bool use_tactical = !positional_only;
  const bool use_positional = positional_only || search_style_mixed();
  // Each kind is counted against the threads it actually has: a kind with
  // fewer threads than "Threads Per Depth" (an odd count in mixed style, a
  // helper that could not be created) still completes its depths.
  const int count = search_roots[0].list.count;
  const int lim_tactical = use_tactical ? search_kind_admission(true, count) : 0;
  const int lim_positional = use_positional ? search_kind_admission(false, count) : 0;
  auto started = [&](int d) {
    return (!use_tactical || count_started_tactical(d) >= lim_tactical) &&
           (!use_positional || count_started_positional(d) >= lim_positional);
  };
  auto done = [&](int d) {
    return (!use_tactical || kind_done(true, d, lim_tactical)) &&
           (!use_positional || kind_done(false, d, lim_positional));
  };

  // Depths are taken in increasing order, so a depth is complete when it and
  // every depth below it were finished by all threads admitted to them. The
  // scan for finished depths never starts above the first depth not yet
  // known to be complete: with many threads in flight, two below the first
  // depth not fully taken may still be unfinished, and counting it complete
  // would end a "go depth N" early and report a depth nobody searched.
  const int known = last_complete_depth.load(RELAXED);
  const int known_tactical = last_complete_depth_tactical.load(RELAXED);
  int d0 = known < 0 ? 0 : known;
  while (d0 < MAX_DEPTH && started(d0)) d0++;
  auto scan_start = [d0](int known_complete) {
    int e = d0 - 2 < known_complete + 1 ? d0 - 2 : known_complete + 1;
    return e < 0 ? 0 : e;
  };
  int e = scan_start(known);
  while (e < MAX_DEPTH && done(e)) e++;
  int complete = e - 1;
  last_complete_depth.store(complete, RELAXED);

  if (use_tactical && use_positional) {
    int et = scan_start(known_tactical);
    while (et < MAX_DEPTH && kind_done(true, et, lim_tactical)) et++;
    last_complete_depth_tactical.store(et - 1, RELAXED);
  } else if (use_tactical) {
    last_complete_depth_tactical.store(complete, RELAXED);
  } else {
    last_complete_depth_tactical.store(d0 - 2, RELAXED);
  }
}

// ---- one thread's iterative deepening ----

void search_smp(ThreadId thread) {
  debug_log_write("start of search_smp(int ThreadId), ThreadId == %d\n\r", thread);
  ThreadState& ts = thread_states[thread];
  SearchRoot& root = search_roots[thread];
  SearchInfo& global = search_info[0];

  TW_STATS_DO(stats_reset(thread); struct StatsAtExit {
    ThreadId thread;
    ~StatsAtExit() { stats_print(thread, thread_depth[thread].load(RELAXED)); }
  } stats_at_exit{thread};)
  ts.position = root_position;
  ts.depth = 0;
  search_info[thread].abandon.store(false, RELAXED);
  sort_reset_thread(thread);
  search_params_load(ts.position, thread);
  const bool tactical = search_params[thread].tactical;
  const bool mixed_multi = search_params[thread].mixed_multi;
  const int lim = search_kind_admission(tactical, root.list.count);

  int depth = 1;
  for (;;) {
    // Take the lowest deeper depth that is not yet taken by enough threads
    // of this kind.
    get_last_complete_depth();
    depth = search_take_depth(thread, tactical, depth, lim);
    if (depth >= MAX_DEPTH) {
      global.stop.store(true, RELAXED);
      return;
    }

    get_last_complete_depth();
    const int known = last_complete_depth.load(RELAXED);
    if (depth == known + 1) send_line("info depth %d", depth);
    debug_log_write("thread %d takes depth %d at %.0f ms, last complete depth %d\n\r", thread, depth,
                    timer_real_seconds(ts.timer) * 1000.0, known);

    // With several threads the list of this thread may be several depths
    // old, or lack moves another thread searched: the next depth starts
    // with the move the latest completed depth found best.
    if (thread_count >= 2) root_list_to_front(root.list, static_cast<Move>(merged_move(kind_complete(tactical))));

    ts.depth = depth;
    root.bad.store(false, RELAXED);
    root.change.store(false, RELAXED);
    int limit_a = (2 * depth + 1) / 3, limit_b = depth - 4;
    ts.bitbase_height_limit = limit_a > limit_b ? limit_a : limit_b;

    ts.position = root_position;
    search_root(root, ts.position, depth, depth <= 1, thread);

    if (global.stop.load(RELAXED)) {
      debug_log_write(
          "exit by (SearchInfo[0]->stop) from search_smp(int ThreadId), ThreadId == %d  depth = %d time = %0.f\n\r",
          thread, depth, ts.elapsed * 1000.0);
      return;
    }
    // Another thread completed this depth first: what this thread found is
    // no longer needed, and it goes on to a depth still open.
    if (search_info[thread].abandon.load(RELAXED)) {
      search_info[thread].abandon.store(false, RELAXED);
      debug_log_write("thread %d gives up depth %d at %.0f ms, completed by others\n\r", thread, depth,
                      timer_real_seconds(ts.timer) * 1000.0);
      continue;
    }

    thread_depth[thread].store(depth, RELAXED);
    if (main_phase.load(RELAXED)) search_time_update(thread);
    // A thread that joined searched every root move: its depth is whole.
    std::atomic<int>& done_cell = done_row(tactical, thread)[depth];
    if (root.joined)
      done_cell.store(done_cell.load(RELAXED) + lim, RELAXED);
    else
      add_one(done_cell);
    get_last_complete_depth();
    const int complete = last_complete_depth.load(RELAXED);
    const int complete_tactical = last_complete_depth_tactical.load(RELAXED);

    if (thread == 0 && (depth == complete || (mixed_multi && depth == complete_tactical))) {
      uint64_t nodes = search_nodes_total();
      double nps = report_nps(nodes, ts.elapsed);
      int seldepth = ts.seldepth.load(RELAXED);
      send_line("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f", depth, seldepth,
                ts.elapsed * 1000.0, static_cast<int64_t>(nodes), nps);
      debug_log_write("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f\n\r", depth, seldepth,
                      ts.elapsed * 1000.0, static_cast<int64_t>(nodes), nps);
    }
    debug_log_write("thread %d done depth %d at %.0f ms, last complete depth %d\n\r", thread, depth,
                    timer_real_seconds(ts.timer) * 1000.0, complete);
    if (multipv_last >= 1 && thread_count >= 2) search_report_multipv_complete(complete, thread);

    // The easy move survives only while the first move stays far ahead.
    if (root.list.count >= 2 && root.list.scores[0] < root.list.scores[1] + 150)
      for (int t = 0; t < thread_count; t++) search_roots[t].easy.store(false, RELAXED);

    // The rules about the search as a whole decide on the latest completed
    // depth, whichever thread completed it: the thread whose iteration
    // completed it (the last of the threads on it), or a tactical thread of
    // a mixed search for the depths its kind completed.
    const bool decides = depth <= complete || (mixed_multi && tactical && depth <= complete_tactical);
    const int decided = depth <= complete ? complete : complete_tactical;

    // A score that falls by 35 or more from the previous depth is trouble:
    // no early stop on an easy move or a quiet iteration then.
    if (decided > 1 && multipv_last == 0 && depth <= complete) {
      if (merged_value(decided - 1) - 35 >= merged_value(decided)) {
        root.bad.store(true, RELAXED);
        debug_log_write("depth == last_complete_depth AND bad being set.\n\r");
      }
      if (root.bad.load(RELAXED)) {
        root.easy.store(false, RELAXED);
        root.flag.store(false, RELAXED);
      }
    }

    // Stop wish: depth limit reached, or a time rule.
    bool wish = root.flag.load(RELAXED);
    if (search_limits.depth_limited &&
        (complete >= search_limits.depth_limit || (mixed_multi && complete_tactical >= search_limits.depth_limit))) {
      wish = true;
      root.flag.store(true, RELAXED);
    }
    if (search_limits.time_limited && decides) {
      // While the last move was a mate, only a new mate score ends an
      // iteration early: the mate must not be thrown away for lack of time.
      const bool mate_allowed = merged_value(decided) > MATE_THRESHOLD || !last_best_was_mate.load();
      // The best move changed from the depth before: the thread's own view,
      // or the merged results of all threads.
      const bool change =
          root.change.load(RELAXED) || (decided > 1 && merged_move(decided) != merged_move(decided - 1));
      if (search_time_rules_fire(ts.elapsed, search_limits.time_normal, root.easy.load(RELAXED),
                                 root.bad.load(RELAXED), change, mate_allowed, options_changed.load())) {
        wish = true;
        root.flag.store(true, RELAXED);
      }
      // The easy move found too early to be played: the polls play it when
      // its time comes, unless the threads find something better first.
      easy_move_pending.store(root.easy.load(RELAXED) && !root.bad.load(RELAXED) && !change && mate_allowed,
                              RELAXED);
    }
    if (wish && !search_limits.infinite_or_ponder.load()) {
      debug_log_write(
          "exit by SearchRoot[ThreadId]->flag from search_smp(int ThreadId), ThreadId == %d  depth = %d time = %0.f\n\r",
          thread, depth, ts.elapsed * 1000.0);
      global.stop.store(true, RELAXED);
      return;
    }
    if (global.stop.load(RELAXED)) {
      debug_log_write(
          "exit by SearchInfo[0]->stop from search_smp(int ThreadId), ThreadId == %d  depth = %d time = %0.f\n\r", thread,
          depth, ts.elapsed * 1000.0);
      return;
    }
    if (depth >= MAX_DEPTH - 1) {
      global.stop.store(true, RELAXED);
      debug_log_write(
          "exit below depth loop brace from search_smp(int ThreadId), ThreadId == %d  depth = %d time = %0.f\n\r",
          thread, depth, ts.elapsed * 1000.0);
      return;
    }
  }
}

#include "smp/threads.h"

#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "search/params.h"
#include "search/sort.h"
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

// A consistent read of a merged depth result's value.
int merged_value(int depth) {
  std::lock_guard<std::mutex> guard(report_lock);
  return SearchBestAtDepth[depth].value;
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

int search_take_depth(ThreadId thread, bool tactical, int last_depth, int lim) {
  int depth = last_depth + 1;
  while (depth < MAX_DEPTH && count_started(tactical, depth) >= lim) depth++;
  if (depth < MAX_DEPTH) add_one(started_row(tactical, thread)[depth]);
  return depth;
}

void get_last_complete_depth() {
  const char* style = option_get("Playing Style");
  bool use_tactical, use_positional;
  if (text_equal_nocase(style, "Tactical")) {
    use_tactical = true;
    use_positional = false;
  } else if (text_equal_nocase(style, "Positional")) {
    use_tactical = false;
    use_positional = true;
  } else {
    use_tactical = true;
    use_positional = thread_count >= 2;
  }
  const int lim = search_depth_admission(search_roots[0].list.count);
  auto started = [&](int d) {
    return (!use_tactical || count_started_tactical(d) >= lim) &&
           (!use_positional || count_started_positional(d) >= lim);
  };
  auto done = [&](int d) {
    return (!use_tactical || count_done_tactical(d) >= lim) && (!use_positional || count_done_positional(d) >= lim);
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
    while (et < MAX_DEPTH && count_done_tactical(et) >= lim) et++;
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

  ts.position = root_position;
  sort_reset_thread(thread);
  search_params_load(ts.position, thread);
  const bool tactical = search_params[thread].tactical;
  const bool mixed_multi = search_params[thread].mixed_multi;
  const int lim = search_depth_admission(root.list.count);

  int depth = 1;
  for (;;) {
    // Take the lowest deeper depth that is not yet taken by enough threads
    // of this kind.
    depth = search_take_depth(thread, tactical, depth, lim);
    if (depth >= MAX_DEPTH) {
      global.stop.store(true, RELAXED);
      return;
    }

    get_last_complete_depth();
    if (depth == last_complete_depth.load(RELAXED) + 1) send_line("info depth %d", depth);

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

    thread_depth[thread].store(depth, RELAXED);
    if (main_phase.load(RELAXED)) search_time_update(thread);
    add_one(done_row(tactical, thread)[depth]);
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

    // The easy move survives only while the first move stays far ahead.
    if (root.list.count >= 2 && root.list.scores[0] < root.list.scores[1] + 150)
      for (int t = 0; t < thread_count; t++) search_roots[t].easy.store(false, RELAXED);

    // A score that falls by 35 or more from the previous depth is trouble:
    // no early stop on an easy move or a quiet iteration then.
    if (depth > 1 && multipv_last == 0 && depth == complete) {
      bool all_deep = true;
      for (int t = 0; t < thread_count; t++)
        if (thread_depth[t].load(RELAXED) < depth - 1) all_deep = false;
      if (all_deep && merged_value(depth - 1) - 35 >= merged_value(depth)) {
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
    if (search_limits.time_limited &&
        (depth <= complete || (mixed_multi && tactical && depth <= complete_tactical))) {
      // While the last move was a mate, only a new mate score ends an
      // iteration early: the mate must not be thrown away for lack of time.
      const bool mate_allowed = merged_value(depth) > MATE_THRESHOLD || !last_best_was_mate.load();
      const double e = ts.elapsed, normal = search_limits.time_normal;
      const bool bad = root.bad.load(RELAXED), change = root.change.load(RELAXED);
      const bool easy = root.easy.load(RELAXED);
      if ((mate_allowed && e >= normal && !bad) || (e >= 0.125 * normal && easy && mate_allowed && !bad && !change) ||
          (e >= 0.6 * normal && mate_allowed && !bad && !change && !options_changed.load())) {
        wish = true;
        root.flag.store(true, RELAXED);
      }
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

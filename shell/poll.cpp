#include "shell/poll.h"

#include <atomic>
#include <cinttypes>
#include <mutex>

#include "platform/input.h"
#include "search/params.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/report.h"
#include "smp/state.h"
#include "smp/threads.h"

static std::atomic<bool> poll_reads_input{true};
// Only thread 0 reads input, so this needs no lock.
static bool input_initialised = false;

void search_poll_read_input(bool on) { poll_reads_input.store(on, std::memory_order_relaxed); }

bool input_available() {
  if (!input_initialised) {
    input_initialised = true;
    debug_log_write("info string init=%d is_pipe=%d\n\r", 1, platform_input_is_terminal() ? 0 : 1);
  }
  // Bytes waiting, the end of input and a failing descriptor all count: in
  // the last two cases the next read sees the end and ends the process.
  return platform_input_waiting();
}

void search_status_report(ThreadId thread) {
  bool main = main_phase.load(std::memory_order_relaxed);
  // The clock is read in every phase: the time limits below must hold in
  // the one-ply pre-search as well.
  search_time_update(thread);
  if (thread != 0) return;
  const ThreadState& ts = thread_states[0];
  SearchInfo& info = search_info[0];
  if (ts.elapsed < info.last_report_time + 1.0) return;
  info.last_report_time = ts.elapsed;
  if (main) {
    uint64_t nodes = search_nodes_total();
    send_line("info time %.0f nodes %" PRIu64 " nps %.0f cpuload %.0f", ts.elapsed * 1000.0, nodes,
              report_nps(nodes, ts.elapsed), ts.cpu_load * 1000.0);
  }
  send_line("info hashfull %.0f", trans_hashfull());
}

int search_latest_complete_depth() {
  int latest = last_complete_depth.load(std::memory_order_relaxed);
  // In a mixed search the tactical threads decide on the depths their kind
  // has completed, which may lie above those both kinds have.
  if (search_style_mixed()) {
    const int tactical = last_complete_depth_tactical.load(std::memory_order_relaxed);
    if (tactical > latest) latest = tactical;
  }
  return latest;
}

bool search_next_iteration_fresh() {
  const int next = search_latest_complete_depth() + 1;
  if (next < 1 || next >= MAX_DEPTH) return false;
  bool begun = false;
  for (int t = 0; t < thread_count && t < MAX_THREADS; t++) {
    const SearchRoot& r = search_roots[t];
    if (r.cur_depth.load(std::memory_order_relaxed) != next) continue;
    if (r.bad.load(std::memory_order_relaxed)) return false;
    begun = true;
  }
  if (!begun) return false;
  // Every thread records the first root move it finishes at a depth, so
  // an empty result means that no thread has got past its first move
  // there - whichever move that was: a thread sharing the depth starts on
  // the first move the others have not claimed, and is on its first move
  // all the same. The result stays when the thread moves on to another
  // depth.
  std::lock_guard<std::mutex> guard(report_lock);
  return SearchBestAtDepth[next].bound == BOUND_NONE;
}

void search_poll(ThreadId thread) {
  search_status_report(thread);

  // Commands reach every thread through the shared flags, so one reader is
  // enough; after a stop the rest of the input waits for the command loop.
  if (thread == 0 && poll_reads_input.load(std::memory_order_relaxed)) {
    while (!search_info[0].stop_requested.load(std::memory_order_relaxed) && input_available()) loop_step();
  }

  SearchRoot& root = search_roots[thread];
  bool flag = root.flag.load(std::memory_order_relaxed);
  bool limit_reached = false;
  if (search_limits.time_limited) {
    double elapsed = thread_states[thread].elapsed;
    // Past the extended budget a new iteration is not worth starting: stop
    // while it is still on its first root move, unless it has run into
    // trouble or a mate announced earlier has not been confirmed. Any
    // thread's poll may decide this for the whole search.
    limit_reached =
        (elapsed >= search_limits.time_extended &&
         (mate_found.load(std::memory_order_relaxed) || !last_best_was_mate.load(std::memory_order_relaxed)) &&
         search_next_iteration_fresh()) ||
        search_easy_move_due(elapsed, search_limits.time_normal) || elapsed >= search_limits.time_max;
  }
  // A node limit counts the nodes of every thread.
  if (search_limits.nodes_limited && search_nodes_total() >= search_limits.node_limit) limit_reached = true;
  if (limit_reached) {
    root.flag.store(true, std::memory_order_relaxed);
    flag = true;
  }
  if (flag && !search_limits.infinite_or_ponder.load(std::memory_order_relaxed))
    search_info[0].stop.store(true, std::memory_order_relaxed);
  if (search_info[thread].stop_requested.load(std::memory_order_relaxed))
    search_info[0].stop.store(true, std::memory_order_relaxed);
  // A thread whose depth others have completed gives it up.
  search_iteration_superseded(thread);

  if (thread == 0 && pending_report.load(std::memory_order_relaxed)) {
    int depth = pending_depth.load(std::memory_order_relaxed);
    if (depth >= last_complete_depth.load(std::memory_order_relaxed)) {
      search_send_SearchBestAtDepth(depth);
      pending_report.store(false, std::memory_order_relaxed);
      pending_depth.store(0, std::memory_order_relaxed);
    }
  }
}

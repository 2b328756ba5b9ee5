/*
 * Turns the result a thread has just recorded for one depth into the merged record and, when it
 * qualifies, into a line of output. The merge in search_report_and_update_best comes first; after
 * it the result is kept for a later multi-PV report, sent at once by thread 0, or left as a
 * pending note by a helper. The formatters touch no search state and return false when there is
 * nothing to print, so senders test them before send_line. report_lock guards SearchBestAtDepth
 * and multipv_lines while threads run and is not recursive, so the functions that take it must be
 * called without it.
 */
#include "smp/report.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/move.h"
#include "search/trans.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "smp/state.h"
#include "smp/threads.h"

// The counters are read one after another with relaxed loads, so during a search the sum is a
// running figure, not a snapshot of one instant.
uint64_t search_nodes_total() {
  uint64_t total = 0;
  for (int t = 0; t < thread_count; t++) total += thread_states[t].nodes.load(std::memory_order_relaxed);
  return total;
}

int search_seldepth_max() {
  int best = 0;
  for (int t = 0; t < thread_count; t++) {
    int s = thread_states[t].seldepth.load(std::memory_order_relaxed);
    if (s > best) best = s;
  }
  return best;
}

double report_nps(uint64_t nodes, double elapsed) {
  return elapsed > 0.5 ? static_cast<double>(nodes) / elapsed : 0.0;
}

// Integer division turns the distance from the mate bound into moves: past the threshold 29999
// gives 2 / 2 = 1 and 29997 gives 4 / 2 = 2, while -29996 gives -(4 / 2) = -2.
int report_mate_moves(int value) {
  if (value > MATE_THRESHOLD) return (30001 - value) / 2;
  if (value < -MATE_THRESHOLD) return -((value + 30000) / 2);
  return 0;
}

// A mate distance of 0 selects the centipawn form. An unknown bound returns before out is written,
// so the caller must not use the buffer after false.
bool report_score_text(int value, int bound, char* out, int size) {
  const char* bound_word;
  switch (bound) {
    case BOUND_EXACT: bound_word = ""; break;
    case BOUND_LOWER: bound_word = " lowerbound"; break;
    case BOUND_UPPER: bound_word = " upperbound"; break;
    default: return false;
  }
  int mate = report_mate_moves(value);
  if (mate != 0)
    std::snprintf(out, size, "mate %d%s", mate, bound_word);
  else
    std::snprintf(out, size, "cp %d%s", value, bound_word);
  return true;
}

bool report_pv_text(const Move* pv, char* out, int size) {
  // The terminator is looked for before any text is written; the index test comes first so that
  // pv[PV_MAX] is never read. A pv that ends at once gives an empty text and still returns true.
  int end = 0;
  while (end < PV_MAX && pv[end] != MOVE_NONE && pv[end] != MOVE_NULL) end++;
  if (end == PV_MAX) {
    std::snprintf(out, size, " ");
    return false;
  }
  int limit = size < REPORT_PV_TEXT_MAX ? size : REPORT_PV_TEXT_MAX;
  int len = 0;
  out[0] = '\0';
  for (int i = 0; i < end; i++) {
    char text[8];
    move_to_text(pv[i], text, sizeof text);
    const int text_len = static_cast<int>(std::strlen(text));
    // Every move but the first also needs room for its blank. With a limit of 512 and 506
    // characters written, a four-letter move needs 5 and just fits at 511, leaving the last byte
    // for the terminator.
    const int need = text_len + (len > 0 ? 1 : 0);
    if (len + need > limit - 1) break;  // only whole moves, within the limit
    if (len > 0) out[len++] = ' ';
    // Copying one byte more than the text brings its terminator along, so out is a complete string
    // whenever the loop stops.
    std::memcpy(out + len, text, text_len + 1);
    len += text_len;
  }
  return true;
}

bool report_format_merge_line(char* out, int size, int multipv, int depth, int seldepth, int value, int bound,
                              double time_ms, uint64_t nodes, const char* pv_text) {
  char score[48];
  if (!report_score_text(value, bound, score, sizeof score)) return false;
  std::snprintf(out, size, "info multipv %d depth %d seldepth %d score %s time %.0f nodes %" PRId64 " pv %s", multipv,
                depth, seldepth, score, time_ms, static_cast<int64_t>(nodes), pv_text);
  return true;
}

bool report_format_depth_line(char* out, int size, int depth, int seldepth, int value, int bound, double time_ms,
                              uint64_t nodes, const char* pv_text) {
  char score[48];
  if (!report_score_text(value, bound, score, sizeof score)) return false;
  std::snprintf(out, size, "info depth %d seldepth %d score %s time %.0f nodes %" PRId64 " pv %s", depth, seldepth,
                score, time_ms, static_cast<int64_t>(nodes), pv_text);
  return true;
}

// The pv text of a record, with the log line for a pv that never ends.
static void record_pv_text(const Move* pv, char* out, int size) {
  if (!report_pv_text(pv, out, size)) debug_log_write("search_report_and_update_best() pv[] was not ok \n\r");
}

namespace {

// The best results of distinct root moves at one depth, for multi-PV on
// several threads. Written and read under report_lock.
struct MultiPvLines {
  // Only the first count entries are valid; clearing a set resets the count and leaves the old
  // lines in place.
  int count;
  SearchBest lines[MULTIPV_MAX];
};
MultiPvLines multipv_lines[MAX_DEPTH];
// The deepest depth whose lines some thread has claimed to send in this search; 0 before the
// first.
std::atomic<int> multipv_sent_depth{0};

bool multipv_threaded() { return multipv_last >= 1 && thread_count >= 2; }

// multipv_last is the index of the last multi-PV move, hence the plus one; the cap keeps slots
// inside MultiPvLines::lines.
int multipv_wanted() { return multipv_last + 1 < MULTIPV_MAX ? multipv_last + 1 : MULTIPV_MAX; }

// Keeps rec among the best results of its depth.
void multipv_keep(MultiPvLines& set, const SearchBest& rec) {
  // A root move holds at most one slot, and its new result overwrites the old one even when the
  // value has dropped. Otherwise a free slot is used, and only a full set compares values.
  int slot = -1;
  for (int i = 0; i < set.count; i++)
    if (set.lines[i].move == rec.move) slot = i;
  if (slot < 0 && set.count < multipv_wanted()) slot = set.count++;
  if (slot < 0) {
    int worst = 0;
    for (int i = 1; i < set.count; i++)
      if (set.lines[i].value < set.lines[worst].value) worst = i;
    // A newcomer must beat the worst kept line: with 40, 25 and 10 kept, a new move at 10 is
    // dropped and one at 12 replaces the 10.
    if (rec.value <= set.lines[worst].value) return;
    slot = worst;
  }
  SearchBest& line = set.lines[slot];
  line.move = rec.move;
  line.value = rec.value;
  line.bound = rec.bound;
  pv_copy(line.pv, rec.pv);
}

}  // namespace

// Takes no lock, so it must run while no helper is reporting; search() calls it before
// resume_threads.
void report_multipv_clear() {
  for (MultiPvLines& set : multipv_lines) set.count = 0;
  multipv_sent_depth.store(0, std::memory_order_relaxed);
}

void search_report_multipv_complete(int complete, ThreadId thread) {
  if (complete < 2 || complete >= MAX_DEPTH) return;
  int sent = multipv_sent_depth.load(std::memory_order_relaxed);
  // The exchange lets one thread claim a depth. If two threads complete depth 7 while sent is 6,
  // the loser's failed exchange reloads sent as 7 and the test returns.
  do {
    if (sent >= complete) return;
  } while (!multipv_sent_depth.compare_exchange_weak(sent, complete, std::memory_order_relaxed));

  std::lock_guard<std::mutex> guard(report_lock);
  const MultiPvLines& set = multipv_lines[complete];
  // Indexes are sorted instead of the records, which leaves the kept set as it is and avoids
  // moving whole pvs.
  int order[MULTIPV_MAX];
  for (int i = 0; i < set.count; i++) order[i] = i;
  // Best first; equal values keep the order they were found in.
  for (int i = 1; i < set.count; i++)
    for (int j = i; j > 0 && set.lines[order[j]].value > set.lines[order[j - 1]].value; j--) {
      int k = order[j];
      order[j] = order[j - 1];
      order[j - 1] = k;
    }
  // The time of the thread that sends (thread 0's is its own to write);
  // all threads started together.
  const double time_ms = thread_states[thread].elapsed * 1000.0;
  const uint64_t nodes = search_nodes_total();
  const int seldepth = search_seldepth_max();
  for (int rank = 0; rank < set.count; rank++) {
    const SearchBest& line = set.lines[order[rank]];
    char pv_text[REPORT_PV_TEXT_MAX];
    record_pv_text(line.pv, pv_text, sizeof pv_text);
    char text[REPORT_LINE_MAX];
    if (report_format_merge_line(text, sizeof text, rank + 1, complete, seldepth, line.value, line.bound, time_ms,
                                 nodes, pv_text))
      send_line("%s", text);
  }
}


// The caller must have filled thread_best[thread][depth] first, as root_record does.
void search_report_and_update_best(int depth, ThreadId thread) {
  if (main_phase.load(std::memory_order_relaxed)) search_time_update(thread);
  std::lock_guard<std::mutex> guard(report_lock);

  const SearchBest& rec = thread_best[thread][depth];
  Move pv[PV_MAX];
  pv_copy(pv, rec.pv);

  SearchBest& merged = SearchBestAtDepth[depth];
  bool changed = false;
  if (rec.value >= merged.value) {
    // A better score for the move already merged updates the record but does not count as a
    // change; a first result does, because an unfilled record holds VALUE_NONE.
    changed = !(rec.move == merged.move && merged.value > VALUE_NONE);
    merged.move = rec.move;
    merged.value = rec.value;
    merged.bound = rec.bound;
    pv_copy(merged.pv, pv);
  }
  // With several threads the multi-PV lines go out per completed depth.
  if (multipv_threaded()) {
    multipv_keep(multipv_lines[depth], rec);
    return;
  }

  // Refreshed first so that the next test compares with the current depth. In the pre-search the
  // driver's value of 1 stands, so depth 1 fails that test.
  if (main_phase.load(std::memory_order_relaxed)) get_last_complete_depth();
  if (depth != last_complete_depth.load(std::memory_order_relaxed) + 1) return;

  // In multi-PV mode each of the first "MultiPV" moves is reported even when
  // it is not the new best.
  int cur_index = search_roots[thread].cur_index;
  if (!changed && !(multipv_last >= 1 && cur_index <= multipv_last)) return;

  if (thread != 0) {
    if (changed) {
      // The note carries only the depth, since the result itself is already in SearchBestAtDepth;
      // a later note replaces an earlier one.
      pending_depth.store(depth, std::memory_order_relaxed);
      pending_report.store(true, std::memory_order_relaxed);
    }
    return;
  }
  if (!main_phase.load(std::memory_order_relaxed)) return;  // the one-ply pre-search says nothing

  char pv_text[REPORT_PV_TEXT_MAX];
  record_pv_text(pv, pv_text, sizeof pv_text);
  // With multipv_last at 2, the move at index 2 is numbered 3, while a new best found at index 5
  // is numbered 1.
  int multipv = cur_index <= multipv_last ? cur_index + 1 : 1;
  const ThreadState& ts = thread_states[0];
  char line[REPORT_LINE_MAX];
  // The value comes from this thread's record, not the merged one, because a multi-PV move may be
  // worse than the best. Seldepth is thread 0's own, but the nodes are those of all threads.
  if (report_format_merge_line(line, sizeof line, multipv, depth, ts.seldepth.load(std::memory_order_relaxed),
                               rec.value, rec.bound, ts.elapsed * 1000.0, search_nodes_total(), pv_text)) {
    send_line("%s", line);
    if (report_mate_moves(rec.value) == 0) debug_log_write("search_report_and_update_best() pv's being sent. \n\r");
  }
}

// Merges without report_lock, which is why the helpers must have stopped. Existing merged records
// are not reset, so a result can only be matched or improved.
void redo_search_report_and_update_best() {
  for (int depth = 1; depth < MAX_DEPTH; depth++) {
    for (int t = 0; t < thread_count; t++) {
      const SearchBest& rec = thread_best[t][depth];
      SearchBest& merged = SearchBestAtDepth[depth];
      // The first test keeps an unfilled record from replacing another unfilled one. With equal
      // values the highest-numbered thread wins, as it is merged last.
      if (rec.value > VALUE_NONE && rec.value >= merged.value) {
        merged.move = rec.move;
        merged.value = rec.value;
        merged.bound = rec.bound;
        pv_copy(merged.pv, rec.pv);
      }
    }
  }
  get_last_complete_depth();
}

void search_send_SearchBestAtDepth(int depth) {
  if (depth < 0 || depth >= MAX_DEPTH) return;
  // Helpers may be merging into this record while thread 0 reports it from
  // its poll: take a consistent copy under the lock.
  SearchBest rec;
  {
    // The lock covers only the copy; formatting and sending happen after it is released, so
    // helpers are not held up by output.
    std::lock_guard<std::mutex> guard(report_lock);
    rec.move = SearchBestAtDepth[depth].move;
    rec.value = SearchBestAtDepth[depth].value;
    rec.bound = SearchBestAtDepth[depth].bound;
    pv_copy(rec.pv, SearchBestAtDepth[depth].pv);
  }
  char pv_text[REPORT_PV_TEXT_MAX];
  record_pv_text(rec.pv, pv_text, sizeof pv_text);
  char line[REPORT_LINE_MAX];
  if (report_format_depth_line(line, sizeof line, depth, search_seldepth_max(), rec.value, rec.bound,
                               thread_states[0].elapsed * 1000.0, search_nodes_total(), pv_text))
    send_line("%s", line);
}

void search_report_currmove(ThreadId thread) {
  if (thread != 0) return;
  if (main_phase.load(std::memory_order_relaxed)) search_time_update(0);
  const ThreadState& ts = thread_states[0];
  const SearchRoot& root = search_roots[0];
  // The first root move is announced from 0.5 s on, later ones only from 2 s on, which keeps quick
  // early iterations from flooding the output.
  if (!(ts.elapsed >= 2.0 || (ts.elapsed >= 0.5 && root.cur_index == 0))) return;
  get_last_complete_depth();
  // Stays silent when thread 0 is not working on the depth just above the last complete one.
  if (ts.depth != last_complete_depth.load(std::memory_order_relaxed) + 1) return;
  if (!main_phase.load(std::memory_order_relaxed)) return;
  char text[8];
  move_to_text(static_cast<Move>(root.cur_move), text, sizeof text);
  send_line("info currmove %s currmovenumber %d", text, root.cur_index + 1);
}

void report_send_status() {
  const ThreadState& ts = thread_states[0];
  uint64_t nodes = search_nodes_total();
  send_line("info time %.0f nodes %" PRId64 " nps %.0f cpuload %.0f", ts.elapsed * 1000.0, static_cast<int64_t>(nodes),
            report_nps(nodes, ts.elapsed), ts.cpu_load * 1000.0);
  send_line("info hashfull %.0f", trans_hashfull());
}

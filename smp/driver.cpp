#include "smp/driver.h"

#include "book/book.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/bestmove.h"
#include "smp/busy.h"
#include "smp/report.h"
#include "smp/root.h"
#include "smp/state.h"
#include "smp/threads.h"

MoveList root_moves;

namespace {

constexpr auto RELAXED = std::memory_order_relaxed;

// The book's move becomes the result of every depth, with a one-move pv.
// (The clocks started with search, so the time it reports is this move's.)
void play_book_move(Move m) {
  debug_log_write("opening book\n\r");
  for (int t = 0; t < thread_count; t++) {
    for (int d = 0; d < MAX_DEPTH; d++) {
      SearchBest& rec = thread_best[t][d];
      rec.move = m;
      rec.bound = BOUND_EXACT;
      rec.pv[0] = m;
      rec.pv[1] = MOVE_NONE;
      if (t == 0) rec.value = 0;
    }
  }
  search_report_and_update_best(1, 0);
}

}  // namespace

void search() {
  // Every thread's clock runs from here, so that a fixed move time counts
  // from the first node, the pre-search included.
  for (int t = 0; t < thread_count; t++) {
    search_timer_start(thread_states[t].timer);
    search_time_update(t);
  }
  multipv_last = multipv_last_from_option();
  report_multipv_clear();
  last_complete_depth.store(1, RELAXED);
  last_complete_depth_tactical.store(1, RELAXED);
  for (int t = 0; t < thread_count; t++) thread_depth[t].store(1, RELAXED);

  if (!root_position.legal_kings) {
    if (root_position.type_count[INDEX_WK] == 1 && root_position.type_count[INDEX_BK] == 1)
      print_error("search(): the side to move gives check; not searched\n");
    else
      print_error("search(): the position does not have exactly one king per side; not searched\n");
    root_moves.count = 0;
    search_roots[0].list.count = 0;
    return;
  }

  // The book answers a search that must come back with a move; analysis
  // (infinite), pondering and a search restricted to some moves (go
  // searchmoves) want the engine's own view. "Max Book Moves" ends the book
  // at that ply of the game.
  if (option_get_bool("OwnBook") && !search_limits.infinite_or_ponder.load() &&
      search_limits.searchmoves_count == 0 && book_ply_allowed(game_move_count)) {
    Move m = book_move(root_position);
    if (m != MOVE_NONE) {
      play_book_move(m);
      return;
    }
  }

  gen_legal(root_moves, root_position);
  // With one move (or none) there is nothing to decide: a short search
  // still finds a score and a reply to ponder on.
  if (root_moves.count <= 1) {
    search_limits.depth_limited = true;
    search_limits.depth_limit = 7;
  }
  // "go searchmoves": only the named moves are searched.
  go_restrict_root_moves(root_moves);

  debug_log_write("before 1-ply search in search().\n\r");
  ThreadState& ts0 = thread_states[0];
  SearchRoot& root0 = search_roots[0];
  ts0.position = root_position;
  root_list_copy(root0.list, root_moves);
  sort_reset_thread(0);
  search_params_load(ts0.position, 0);

  main_phase.store(false, RELAXED);
  search_root(root0, ts0.position, 1, true, 0);
  root_list_sort(root0.list);

  for (int t = 1; t < thread_count; t++) root_list_copy(search_roots[t].list, root0.list);
  if (root0.list.count >= 2 && root0.list.scores[0] >= root0.list.scores[1] + 150)
    for (int t = 0; t < thread_count; t++) search_roots[t].easy.store(true, RELAXED);
  debug_log_write("after 1-ply search in search().\n\r");

  trans_inc_date();
  // Marks left by a search that was stopped mid-move would only put moves off.
  if (thread_count >= 2) busy_clear();
  main_phase.store(true, RELAXED);
  resume_threads();
  search_smp(0);
  search_info[0].stopped.store(true, std::memory_order_release);
  debug_log_write("search(), search_smp(0) exited, ThreadId = %d\n\r", 0);

  if (thread_count > 1) {
    search_wait_for_helpers();
    debug_log_write("search(), all_stopped\n\r");
  }

  get_last_complete_depth();
  debug_log_write("search(), after get_last_complete_depth()\n\r");

  if (thread_count >= 2 && !best_and_ponder_legal(last_complete_depth.load(RELAXED))) {
    redo_search_report_and_update_best();
    debug_log_write("search(), after redo_search_report_and_update_best()\n\r");
    if (!best_and_ponder_legal(last_complete_depth.load(RELAXED)))
      debug_log_write(
          "search(), after redo_search_report_and_update_best(), still "
          "!best_and_ponder_legal(last_complete_depth)\n\r");
  }
}

#include "smp/root.h"

#include "board/attack.h"
#include "board/makemove.h"
#include "search/params.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/sort.h"
#include "shell/resources.h"
#include "smp/busy.h"
#include "smp/report.h"
#include "smp/threads.h"

namespace {

constexpr auto RELAXED = std::memory_order_relaxed;

// Stores an improvement of the thread at depth and reports it.
void root_record(SearchRoot& root, int depth, ThreadId thread, Move m, int v, int alpha, const Move* child_pv,
                 int repetitions) {
  SearchBest& rec = thread_best[thread][depth];
  rec.move = m;
  rec.value = v;
  rec.bound = v <= alpha ? BOUND_UPPER : (v >= VALUE_MATE ? BOUND_LOWER : BOUND_EXACT);
  // The list starts with the move the previous depth found best: a record
  // of any other move means the search changed its mind.
  if (m != root.list.moves[0]) root.change.store(true, RELAXED);
  rec.pv[0] = m;
  int i = 0;
  while (i < PV_MAX - 2 && child_pv[i] != MOVE_NONE) {
    rec.pv[i + 1] = child_pv[i];
    i++;
  }
  rec.pv[i + 1] = MOVE_NONE;
  // A best line that walks into a repetition is no progress; twice is trouble.
  if (repetitions > 0) root.change.store(true, RELAXED);
  if (repetitions >= 2) root.bad.store(true, RELAXED);
  search_report_and_update_best(depth, thread);
}

}  // namespace

int root_repetition_count(const Position& pos) {
  if (pos.fifty_count < 4) return 0;
  int count = 0;
  for (int k = 4; k <= pos.fifty_count && k <= pos.key_count; k += 2)
    if (pos.key_history[pos.key_count - k] == pos.key) count++;
  return count;
}

bool root_claim_take(int depth, Move m, bool mixed_multi, bool tactical) {
  int used = root_claim_count[depth].load(RELAXED);
  if (used > ROOT_CLAIM_MAX) used = ROOT_CLAIM_MAX;
  int found = -1;
  for (int j = 0; j < used; j++) {
    if (root_claims[depth][j].load(RELAXED) == m) {
      found = j;
      break;
    }
  }
  if (found < 0) {
    // A full table records nothing; the move is simply searched.
    if (used < ROOT_CLAIM_MAX) {
      root_claims[depth][used].store(m, RELAXED);
      root_claim_count[depth].store(used + 1, RELAXED);
    }
    return true;
  }
  if (!mixed_multi) return false;
  // Mixed style: the first thread of either kind to find the claim searches
  // the move as well; kinds records which kinds have found it (1 tactical,
  // 2 positional, 3 both).
  std::atomic<uint8_t>& kinds = root_claim_kinds[depth][found];
  uint8_t s = kinds.load(RELAXED);
  if (s == 0) {
    kinds.store(tactical ? 1 : 2, RELAXED);
    return true;
  }
  if ((s == 1 && !tactical) || (s == 2 && tactical)) kinds.store(3, RELAXED);
  return false;
}

void root_claim_release(int depth, Move m) {
  for (int d = depth; d <= depth + 1 && d < MAX_DEPTH; d++) {
    int used = root_claim_count[d].load(RELAXED);
    if (used > ROOT_CLAIM_MAX) used = ROOT_CLAIM_MAX;
    for (int j = 0; j < used; j++) {
      if (root_claims[d][j].load(RELAXED) == m) {
        root_claims[d][j].store(0, RELAXED);
        root_claim_kinds[d][j].store(0, RELAXED);
        break;
      }
    }
  }
}

// The move picker's stable sort does exactly this.
void root_list_sort(MoveList& list) { sort_list(list); }

void root_list_to_front(MoveList& list, Move m) {
  int i = 0;
  while (i < list.count && list.moves[i] != m) i++;
  if (i >= list.count) return;
  const int16_t score = list.scores[i];
  for (; i > 0; i--) {
    list.moves[i] = list.moves[i - 1];
    list.scores[i] = list.scores[i - 1];
  }
  list.moves[0] = m;
  list.scores[0] = score;
}

int search_root(SearchRoot& root, Position& pos, int depth, bool first_iteration, ThreadId thread) {
  ThreadState& ts = thread_states[thread];
  ts.nodes.store(ts.nodes.load(RELAXED) + 1, RELAXED);
  search_info[thread].poll_countdown--;

  MoveList& list = root.list;
  for (int i = 0; i < list.count; i++) list.scores[i] = static_cast<int16_t>(VALUE_NONE);

  const bool in_check = attack_in_check(pos);
  PlyRecord& ply = ply_records[thread];
  ply.in_check[0] = in_check;
  ply.safe_check[0] = in_check ? safe_queen_check(pos) : false;
  ply.capture_extended[0] = false;
  ply.capture_extended[1] = false;

  const bool single_reply = in_check && list.count == 1;
  const SearchParams& params = search_params[thread];
  const bool shared_depths = thread_count >= 2 && !root.joined;
  int alpha = -VALUE_MATE;
  int best = VALUE_NONE;
  Move child_pv[PV_MAX];

  // A thread that searches every root move of a depth other threads also
  // search puts a later move that another thread is searching right now at
  // the end of its list, as inner nodes do (smp/busy.h): by the time it
  // comes back to the move, the table usually holds its result.
  const bool busy_on = thread_count >= 2 && !first_iteration && depth >= BUSY_MIN_DEPTH;
  int deferred[BUSY_DEFER_MAX];
  int deferred_count = 0;
  for (int k = 0; k < list.count + deferred_count; k++) {
    // Once another thread has completed this depth, the rest of it is
    // wasted work here.
    if (search_iteration_superseded(thread)) return best;
    const int i = k < list.count ? k : deferred[k - list.count];
    const Move m = list.moves[i];
    // A move is put off before it is claimed, so that coming back to it
    // claims it then (or finds it claimed by the thread that searched it).
    if (busy_on && k < list.count && i > multipv_last && deferred_count < BUSY_DEFER_MAX &&
        busy_is_marked(pos.key, m)) {
      deferred[deferred_count++] = i;
      continue;
    }
    if (shared_depths && i > multipv_last && !root_claim_take(depth, m, params.mixed_multi, params.tactical))
      continue;

    root.cur_depth.store(depth, RELAXED);
    root.cur_move = m;
    root.cur_index = i;
    root.cur_count = list.count;
    search_report_currmove(thread);

    bool gives_check = false;
    const int child_depth = new_depth_pv(depth, 0, m, pos, single_reply, thread, gives_check);

    const uint64_t busy_word = busy_on ? busy_mark(pos.key, m) : 0;
    UndoRecord undo;
    board_make_move(pos, m, undo);
    child_pv[0] = MOVE_NONE;
    int v;
    if (first_iteration || best == VALUE_NONE || i <= multipv_last) {
      root_full_window[thread] = true;
      v = -full_search(pos, -VALUE_MATE, -alpha, child_depth, 1, NODE_PV, child_pv, thread);
    } else {
      root_full_window[thread] = false;
      if (params.root_alpha && !mate_found.load(RELAXED)) {
        int floor = root_alpha_floor[depth].load(RELAXED);
        if (alpha < floor) alpha = floor;
      }
      v = -full_search(pos, -alpha - 1, -alpha, child_depth, 1, NODE_SCOUT, child_pv, thread);
      if (v > alpha && !search_stopped(thread)) {
        root.change.store(true, RELAXED);
        root.easy.store(false, RELAXED);
        root.flag.store(false, RELAXED);
        search_report_currmove(thread);
        root_full_window[thread] = true;
        v = -full_search(pos, -VALUE_MATE, -alpha, child_depth, 1, NODE_PV, child_pv, thread);
        // A new best: let the other threads of this depth and the next
        // search it too.
        if (v > alpha && i > multipv_last) root_claim_release(depth, m);
      }
    }
    const int repetitions = root_repetition_count(pos);
    board_unmake_move(pos, m, undo);
    if (busy_on) busy_unmark(busy_word);

    if (search_stopped(thread)) return v;

    if (v > MATE_THRESHOLD && v <= VALUE_MATE) mate_found.store(true, RELAXED);
    list.scores[i] = static_cast<int16_t>(v > alpha ? (v < VALUE_MATE ? v : VALUE_MATE) : -VALUE_MATE);

    if (v <= best && i > multipv_last) continue;
    if (!(best == VALUE_NONE || v > alpha)) {
      if (v > best) best = v;
      continue;
    }
    root_record(root, depth, thread, m, v, alpha, child_pv, repetitions);
    if (v <= best) continue;
    best = v;
    if (v <= alpha) continue;
    if (!first_iteration && i >= multipv_last) {
      alpha = v;
      if (params.root_alpha && !mate_found.load(RELAXED) && v > root_alpha_floor[depth].load(RELAXED))
        root_alpha_floor[depth].store(v, RELAXED);
    }
    if (v >= VALUE_MATE) break;
  }

  root_list_sort(list);
  return best;
}

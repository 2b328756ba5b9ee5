// The full-width search below the root: a fail-soft principal-variation
// search with three node types (NODE_PV with a full window, NODE_SCOUT with a
// null window, NODE_AFTER_NULL below a null move), the transposition table, a
// null move verified by a plain search at high depth, internal iterative
// deepening at PV nodes, endgame bitbase and recognised-draw short-cuts, check
// and single-reply extensions, history pruning and late-move reductions (the
// per-move rules live in search/rules.h), a fail-high rule for PV nodes (WSD)
// and a perpetual-check rule that scores long series of safe queen checks as
// draws.
//
// Heights are bounded: the per-height records hold MAX_HEIGHT entries and a
// node at height SEARCH_HEIGHT_LIMIT or more returns its static evaluation,
// so no line, however it is extended, indexes past them. Every node's working
// storage (move picker, child PV, list of searched moves) is on the thread's
// stack; the search allocates nothing.
#pragma once

#include "board/attack.h"
#include "board/position.h"
#include "search/sort.h"
#include "shell/poll.h"
#include "smp/state.h"

// The last height at which a node still searches; deeper nodes evaluate.
constexpr int SEARCH_HEIGHT_LIMIT = MAX_HEIGHT - 1;

// Per-thread, per-height flags of the line being searched.
struct PlyRecord {
  bool in_check[MAX_HEIGHT];          // the side to move at this height was in check
  bool safe_check[MAX_HEIGHT];        // ... by a queen that cannot be taken safely
  bool capture_extended[MAX_HEIGHT];  // the move to this height got the capture extension
  // The move to this height is known not to give check: its parent tested
  // it (a full-width parent's pruning and extension rules need that anyway;
  // a quiescence parent tests every move it makes) and sets the flag only
  // while it searches that move, so the child need not look for checkers.
  // False everywhere else.
  bool no_check[MAX_HEIGHT];
};
extern PlyRecord ply_records[MAX_THREADS];

// The checkers of the side to move at height: none when the move to this
// height is known not to give check, else found on the board.
inline Checkers search_checkers(const Position& pos, int height, ThreadId thread) {
  if (ply_records[thread].no_check[height]) {
    Checkers none;
    none.count = 0;
    return none;
  }
  return attack_checkers(pos);
}

// Searches pos to depth at the given height from the root with the window
// (alpha, beta). Returns the fail-soft value and writes the principal
// variation into pv (PV_MAX moves, 0-terminated, best move first; at nodes
// other than NODE_PV only the terminating 0). pos is unchanged on return.
int full_search(Position& pos, int alpha, int beta, int depth, int height, int node_type, Move* pv,
                ThreadId thread);

// A plain move loop without table, null move, pruning or reductions: used to
// verify null-move cut-offs and for internal iterative deepening. checkers is
// the node's attack record. Returns the best value; best_move receives the
// move that last raised alpha (MOVE_NONE if none).
int search_verify(Position& pos, int alpha, int beta, int depth, int height, int node_type, Move& best_move,
                  Move hash_move, const Checkers& checkers, ThreadId thread);

// The side to move is in check: true when an enemy queen gives the check and
// cannot be taken safely.
bool safe_queen_check(const Position& pos);

// Node bookkeeping shared by the full-width and quiescence searches: count
// the node, raise the greatest height, and poll input every poll_interval
// nodes.
inline void search_node_enter(ThreadId thread, int height) {
  search_count_node(thread, height);
  SearchInfo& info = search_info[thread];
  if (--info.poll_countdown <= 0) {
    info.poll_countdown += info.poll_interval > 0 ? info.poll_interval : POLL_INTERVAL;
    search_poll(thread);
  }
}

// Draw by repetition: the position was seen before, with the same side to
// move, at an even distance of at least 4 plies and no further back than the
// last capture or pawn move (the fifty-move count). One repetition is
// enough: a line that can repeat once can repeat forever. The look-back is
// bounded by the keys the stack still holds.
inline bool search_repetition(const Position& pos) {
  if (pos.fifty_count < 4) return false;
  const int back_max = pos.fifty_count < pos.key_count ? pos.fifty_count : pos.key_count;
  for (int back = 4; back <= back_max; back += 2)
    if (pos.key_history[pos.key_count - back] == pos.key) return true;
  return false;
}

// Internal iterative deepening at a PV node that has no hash move: a plain
// search at max(depth / 2, depth - 4) finds the move to try first. When every
// move fails low against alpha none of them raised it, so the search is run
// again with the window opened down to -VALUE_MATE to learn which is best.
// Returns the value of the last search; move receives the move found.
int search_iid(Position& pos, int alpha, int beta, int depth, int height, const Checkers& checkers, Move& move,
               ThreadId thread);

// The rules of a node that are a function of a few numbers, kept here so
// that each can be checked on its own.

// A null move (passing) is tried only where a pass can prove a fail-high:
// not in check (passing would be illegal), not at PV nodes (their value must
// be exact), from depth 2, with a piece besides the king (with only pawns
// zugzwang is common and a pass is a lie), and not when beta is a mate score,
// which a reduced search after a pass cannot establish.
inline bool null_move_allowed(bool in_check, int node_type, int depth, int own_piece_count, int beta) {
  return !in_check && node_type != NODE_PV && depth >= 2 && own_piece_count >= 2 && beta >= -MATE_THRESHOLD &&
         beta <= MATE_THRESHOLD;
}

// The value a trusted null-move fail-high returns and stores: a pass proves
// no mate, so the value stays below the mate scores.
inline int null_move_value(int v) { return v < NULL_VALUE_CAP ? v : NULL_VALUE_CAP; }

// May a table entry end the search of a non-PV node? entry_depth, bounds and
// stored (the value as the table keeps it, relative to the node) describe
// the entry, value is the same value relative to the root. A mate bound holds
// at any depth: a mate found at a shallow depth is still a mate. With
// strictly_deeper (a positional thread of a mixed search) the entry must come
// from a deeper search than this node's, so that the two kinds of threads do
// not simply take over each other's results at the same depth.
inline bool trans_cutoff(int entry_depth, int bounds, int stored, int value, int depth, int alpha, int beta,
                         bool strictly_deeper) {
  if (entry_depth < depth) {
    if (stored < -MATE_THRESHOLD && (bounds & BOUND_UPPER)) {
      bounds = BOUND_UPPER;
      entry_depth = depth;
    } else if (stored > MATE_THRESHOLD && (bounds & BOUND_LOWER)) {
      bounds = BOUND_LOWER;
      entry_depth = depth;
    }
  }
  const bool deep_enough = strictly_deeper ? entry_depth > depth : entry_depth >= depth;
  if (!deep_enough) return false;
  if (bounds == BOUND_EXACT) return true;
  if ((bounds & BOUND_LOWER) && value >= beta) return true;
  return (bounds & BOUND_UPPER) && value <= alpha;
}

// Bound bits of a node's fail-soft result: a lower bound when it rose above
// the alpha the node was entered with, an upper bound when it stayed below
// beta, exact when both.
inline int search_bound_bits(int best, int alpha_entry, int beta) {
  return (best > alpha_entry ? BOUND_LOWER : 0) | (best < beta ? BOUND_UPPER : 0);
}

// WSD at PV nodes: a fail-high by less than WSD_LIMIT is not trusted to cut
// off. The node goes on with alpha just below beta (beta - 2), so that the
// later moves are still tested against beta, and gives up at the first later
// move that scores WSD_LIMIT or more below beta.
constexpr int WSD_LIMIT = 175;
inline bool wsd_doubts_fail_high(int v) { return v < WSD_LIMIT; }
inline int wsd_alpha(int beta) { return beta - 2; }
inline bool wsd_gives_up(int v, int beta) { return v <= beta - WSD_LIMIT; }

// Success counters after a node whose quiet best move reached beta. The quiet
// moves searched before it failed, except those that also reached beta (at a
// PV node under WSD several moves may); the best move succeeded, at a PV node
// with weight 3 x depth. During a full-window search of a root move the
// weights of the other nodes are their node types (3 at scout nodes, 1 below
// a null move), so scout results count more than those below a pass.
inline int history_failure_inc(int node_type, bool root_full_window) { return root_full_window ? node_type : 1; }
inline int history_success_inc(int node_type, int depth, bool root_full_window) {
  return node_type == NODE_PV ? 3 * depth : (root_full_window ? node_type : 1);
}
inline void history_after_cutoff(const Position& pos, const Move* searched, const bool* fail_high, int best_index,
                                 Move best_move, int depth, int node_type, ThreadId thread) {
  const bool full_window = root_full_window[thread];
  const int failure_inc = history_failure_inc(node_type, full_window);
  for (int i = 0; i < best_index; i++) {
    const Move q = searched[i];
    if (!sort_is_quiet(q, pos)) continue;
    if (fail_high[i])
      history_success(q, pos, 1, thread);
    else
      history_failure(q, pos, failure_inc, thread);
  }
  history_success(best_move, pos, history_success_inc(node_type, depth, full_window), thread);
}

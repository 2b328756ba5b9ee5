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
#include "shell/poll.h"
#include "smp/state.h"

// The last height at which a node still searches; deeper nodes evaluate.
constexpr int SEARCH_HEIGHT_LIMIT = MAX_HEIGHT - 1;

// Per-thread, per-height flags of the line being searched.
struct PlyRecord {
  bool in_check[MAX_HEIGHT];          // the side to move at this height was in check
  bool safe_check[MAX_HEIGHT];        // ... by a queen that cannot be taken safely
  bool capture_extended[MAX_HEIGHT];  // the move to this height got the capture extension
};
extern PlyRecord ply_records[MAX_THREADS];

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

// Draws by rule, without the mate test: more than 100 half-moves without a
// capture or pawn move, or the position seen before at an even distance of
// at least 4 plies within the fifty-move window (one repetition is enough).
// The look-back is bounded by the keys the stack still holds.
inline bool search_repetition(const Position& pos) {
  if (pos.fifty_count < 4) return false;
  const int back_max = pos.fifty_count < pos.key_count ? pos.fifty_count : pos.key_count;
  for (int back = 4; back <= back_max; back += 2)
    if (pos.key_history[pos.key_count - back] == pos.key) return true;
  return false;
}

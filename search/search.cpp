// The full-width search, its verification loop and the safe-queen-check
// test. See search/search.h.
#include "search/search.h"

#include "board/geometry.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/recog.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "search/params.h"
#include "search/qsearch.h"
#include "search/rules.h"
#include "search/sort.h"
#include "search/stats.h"
#include "search/trans.h"
#include "shell/resources.h"
#include "smp/busy.h"

PlyRecord ply_records[MAX_THREADS];

namespace {

// pv = m followed by the child's line, never longer than PV_MAX - 1 moves.
inline void pv_join(Move* pv, Move m, const Move* child) {
  pv[0] = m;
  int i = 0;
  for (; i < PV_MAX - 2 && child[i] != MOVE_NONE && child[i] != MOVE_NULL; i++) pv[i + 1] = child[i];
  pv[i + 1] = MOVE_NONE;
}

// Does the piece on from attack target along its own pattern, with the
// cells between empty? (Pawns and kings are answered by the callers.)
inline bool piece_attacks(const Position& pos, Square from, Square target) {
  const Piece p = pos.cells[from];
  const int d = target - from;
  return (delta_attackers(d) & p & (KNIGHT_FLAG | BISHOP_FLAG | ROOK_FLAG)) &&
         attack_walk(pos, from, target, delta_step(d));
}

inline bool pawn_attacks(const Position& pos, Colour c, Square target) {
  const Square behind = target - PAWN_FORWARD[c];
  return pos.cells[behind + 1] == PAWN_OF[c] || pos.cells[behind - 1] == PAWN_OF[c];
}

// Can colour c take on target with a pawn or a piece other than its king?
inline bool attacked_without_king(const Position& pos, Colour c, Square target) {
  if (pawn_attacks(pos, c, target)) return true;
  for (const int* s = pos.piece_list[c] + 1; *s; s++)
    if (piece_attacks(pos, *s, target)) return true;
  return false;
}

// The perpetual-check count is compared with this: long series of checks
// need more plies at greater depths, within 10 .. 13.
inline int perpetual_threshold(int iteration_depth) {
  int t = (iteration_depth + 11) / 2;
  return t < 10 ? 10 : (t > 13 ? 13 : t);
}

// Every full-width node empties its line and sets how long the quiescence
// search below it generates quiet checks: one ply longer below PV nodes.
inline void search_node_start(SearchParams& params, int node_type, Move* pv) {
  pv[0] = MOVE_NONE;
  params.qs_check_limit = node_type == NODE_PV ? -params.qs_check_plies : 1 - params.qs_check_plies;
}

// The horizon hands over to the quiescence search.
inline int search_horizon(Position& pos, int alpha, int beta, int height, int node_type, Move* pv,
                          ThreadId thread) {
  search_node_start(search_params[thread], node_type, pv);
  return qsearch(pos, alpha, beta, 0, height, thread);
}

// A child: full_search, except that a child at the horizon goes to the
// quiescence search at once, without the large frame of a full-width node
// (most children of the last full-width plies are such).
inline int search_child(Position& pos, int alpha, int beta, int depth, int height, int node_type, Move* pv,
                        ThreadId thread) {
  if (depth <= 0) return search_horizon(pos, alpha, beta, height, node_type, pv, thread);
  return full_search(pos, alpha, beta, depth, height, node_type, pv, thread);
}

// The parts of a node that most visits skip (the mate floor in check, few
// men left, a series of checks) or that open a subtree of their own (the
// null move) live out of line, each in a small function: the code of the
// common path (probe, picker, move loop) stays short and dense in the
// instruction cache, and keeps its values in registers.

// A side in check with alpha at the mate floor: has it a legal move at all?
[[gnu::noinline]] bool search_has_evasion(const Position& pos, const Checkers& checkers) {
  MoveList unused;
  return gen_evasions(unused, pos, checkers, true, true);
}

// Few men left: a draw by the bitbases, or else by the recognised drawn
// endings.
[[gnu::noinline]] bool search_endgame_draw(const Position& pos, int height, ThreadId thread) {
  bool bitbase_found = false;
  if (bitbases_loaded.load(std::memory_order_relaxed)) {
    const int limit = thread_states[thread].bitbase_height_limit;
    if ((height <= limit || pos.piece_total <= 4) &&
        (height >= limit || pos.capture_square != 0 || piece_is_pawn(pos.moved_piece))) {
      int value = 0;
      if (bitbase_probe_position(pos, value)) {
        if (value == 0) return true;
        bitbase_found = true;
      }
    }
  }
  return !bitbase_found && endgame_is_recognised_draw(pos, thread);
}

// The perpetual-check rule of a node in check. Sets the height's safe-check
// flag and, after a long enough series of safe queen checks, the count and
// limit the node compares on return; true when the series already decides
// the node as a draw.
[[gnu::noinline]] bool search_perpetual(Position& pos, int node_type, int height, ThreadId thread,
                                        int& perpetual_count, int& perpetual_limit) {
  PlyRecord& ply = ply_records[thread];
  const bool test = node_type == NODE_PV || height <= 4 || !ply.safe_check[height - 2] ||
                    (height >= 8 && ply.in_check[height - 2] && ply.in_check[height - 4] &&
                     ply.in_check[height - 6] && ply.in_check[height - 8]);
  if (test && safe_queen_check(pos)) {
    ply.safe_check[height] = true;
    if (height >= 8 && ply.safe_check[height - 2] && ply.safe_check[height - 4] && ply.safe_check[height - 6] &&
        ply.safe_check[height - 8]) {
      perpetual_limit = perpetual_threshold(thread_states[thread].depth);
      perpetual_count = 5;
      for (int h = height - 10; h >= 0 && ply.safe_check[h]; h -= 2) perpetual_count++;
      if (perpetual_count >= perpetual_limit) {
        if (qsearch(pos, -VALUE_MATE, VALUE_MATE, -3, height, thread) > 0) return true;
      } else {
        perpetual_count = 0;
      }
    }
  }
  return false;
}

// The null move: the side to move passes, and a search reduced by four
// plies shows whether the opponent still cannot reach beta; from depth 6 a
// plain search without the pass verifies the fail-high. True when this
// decides the node, with its value in value (stored in the table, unless
// the search was interrupted: that proves nothing).
[[gnu::noinline]] bool search_null_move(Position& pos, int alpha, int beta, int depth, int height, Move hash_move,
                                        const Checkers& checkers, ThreadId thread, int& value) {
  NullUndo null_undo;
  Move null_pv[PV_MAX];
  board_make_null(pos, null_undo);
  if (depth - 4 > 0) trans_prefetch(pos.key);
  const int v = -full_search(pos, -beta, -beta + 1, depth - 4, height + 1, NODE_AFTER_NULL, null_pv, thread);
  board_unmake_null(pos, null_undo);
  // An interrupted search proves nothing and must not reach the table.
  if (search_stopped(thread)) {
    value = v;
    return true;
  }
  if (v < beta) return false;
  int best_value;
  Move best_move;
  if (depth <= 5) {
    best_value = null_move_value(v);
    best_move = MOVE_NONE;
  } else {
    Move verify_move = MOVE_NONE;
    const int w =
        search_verify(pos, alpha, beta, depth - 5, height, NODE_AFTER_NULL, verify_move, hash_move, checkers, thread);
    if (search_stopped(thread)) {
      value = w;
      return true;
    }
    if (w < beta) return false;
    best_value = w;
    best_move = verify_move;
    if (verify_move != MOVE_NONE && sort_is_quiet(verify_move, pos)) {
      history_good(verify_move, pos, depth, height, thread);
      history_success(verify_move, pos, 1, thread);
    }
  }
  // alpha is still the node's entry alpha here.
  trans_store(pos.key, best_move, depth, search_bound_bits(best_value, alpha, beta),
              value_to_trans(best_value, height));
  value = best_value;
  return true;
}

}  // namespace

bool safe_queen_check(const Position& pos) {
  const Colour s = pos.side_to_move, o = s ^ 1;
  const Square king = board_king_square(pos, s);
  for (const int* q = pos.piece_list[o] + 1; *q && piece_kind[pos.cells[*q]] == KIND_QUEEN; q++) {
    const Square qs = *q;
    if (!piece_attacks(pos, qs, king)) continue;
    // The checked side can take the queen with something other than its king.
    if (attacked_without_king(pos, s, qs)) return false;
    if (square_distance(qs, king) != 1) return true;
    // Next to the king: safe only when defended.
    if (pawn_attacks(pos, o, qs)) return true;
    if (square_distance(qs, board_king_square(pos, o)) == 1) return true;
    for (const int* p = pos.piece_list[o] + 1; *p; p++)
      if (*p != qs && piece_attacks(pos, *p, qs)) return true;
    return false;
  }
  return false;
}

int search_verify(Position& pos, int alpha, int beta, int depth, int height, int node_type, Move& best_move,
                  Move hash_move, const Checkers& checkers, ThreadId thread) {
  search_node_enter(thread, height);

  const bool in_check = checkers.count > 0;
  PlyRecord& ply = ply_records[thread];
  ply.in_check[height] = in_check;
  ply.safe_check[height] = in_check && safe_queen_check(pos);
  best_move = MOVE_NONE;

  SortState sort;
  sort_init(sort, pos, checkers, height, hash_move, node_type == NODE_PV, thread);
  const bool single_reply = in_check && sort.list.count == 1;

  int best = VALUE_NONE;
  Move child_pv[PV_MAX];
  for (Move m; (m = sort_next(sort, thread)) != MOVE_NONE;) {
    if (depth >= 2) trans_prefetch(board_key_after(pos, m));
    const int new_depth = new_depth_verify(depth, height, m, pos, node_type, single_reply, sort.value, thread);

    UndoRecord undo;
    board_make_move(pos, m, undo);
    if (new_depth > 0) trans_prefetch(pos.key);
    const int v = -search_child(pos, -beta, -alpha, new_depth, height + 1, node_type, child_pv, thread);
    board_unmake_move(pos, m, undo);

    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        best_move = m;
        if (v >= beta) return best;
      }
    }
    if (search_stopped(thread)) return v;
  }
  if (best == VALUE_NONE) return in_check ? height - VALUE_MATE : 0;
  return best;
}

int search_iid(Position& pos, int alpha, int beta, int depth, int height, const Checkers& checkers, Move& move,
               ThreadId thread) {
  const int d = depth / 2 > depth - 4 ? depth / 2 : depth - 4;
  move = MOVE_NONE;
  int v = search_verify(pos, alpha, beta, d, height, NODE_PV, move, MOVE_NONE, checkers, thread);
  if (!search_stopped(thread) && v <= alpha)
    v = search_verify(pos, -VALUE_MATE, beta, d, height, NODE_PV, move, MOVE_NONE, checkers, thread);
  return v;
}

int full_search(Position& pos, int alpha, int beta, int depth, int height, int node_type, Move* pv,
                ThreadId thread) {
  SearchParams& params = search_params[thread];
  if (depth <= 0) return search_horizon(pos, alpha, beta, height, node_type, pv, thread);
  search_node_start(params, node_type, pv);

  // Node bookkeeping.
  search_node_enter(thread, height);

  // Draws by rule (a mate on the hundredth half-move still counts).
  if (pos.fifty_count > 100) return 0;
  if (pos.fifty_count == 100 && !attack_is_mated(pos)) return 0;
  if (search_repetition(pos)) return 0;

  // Mate-distance bounds: no line from here can beat a mate found nearer
  // the root.
  Checkers checkers;
  bool checkers_known = false;
  if (alpha < height - 29998) {
    checkers = search_checkers(pos, height, thread);
    checkers_known = true;
    if (checkers.count > 0 && !search_has_evasion(pos, checkers)) return height - VALUE_MATE;
    alpha = height - 29998;
    if (alpha >= beta) return alpha;
  }
  if (29999 - height < beta) {
    beta = 29999 - height;
    if (alpha >= beta) return beta;
  }

  // Transposition table: the hash move everywhere, cut-offs off the PV, from
  // the position's deeper result or else from its second one.
  Move hash_move = MOVE_NONE;
  TransHit hit;
  if (trans_probe(pos.key, height, hit)) {
    hash_move = hit.move;
    if (node_type != NODE_PV) {
      const bool strictly_deeper = params.mixed_multi && !params.tactical;
      auto cuts = [&](int entry_depth, int bounds, int value) {
        return trans_cutoff(entry_depth, bounds, value_to_trans(value, height), value, depth, alpha, beta,
                            strictly_deeper);
      };
      if (cuts(hit.depth, hit.bounds, hit.value)) {
        TW_STATS_DO(stats_cutoff());
        return hit.value;
      }
      if (hit.second_bounds != BOUND_NONE && cuts(hit.second_depth, hit.second_bounds, hit.second_value)) {
        TW_STATS_DO(stats_cutoff());
        return hit.second_value;
      }
    }
  }

  // Endgames: bitbases, then the recognised draws.
  if (pos.piece_total <= 5 && search_endgame_draw(pos, height, thread)) return 0;

  // The deepest heights only evaluate: the per-height records end here.
  if (height >= SEARCH_HEIGHT_LIMIT) return eval_position(pos, alpha, beta, thread);

  // The node proper: its checkers and the flags of its height.
  const int alpha_entry = alpha;
  if (!checkers_known) checkers = search_checkers(pos, height, thread);
  const bool in_check = checkers.count > 0;
  const Colour us = pos.side_to_move;
  PlyRecord& ply = ply_records[thread];
  // The flags of this height are written before the null move and internal
  // deepening so that their subtrees read this node's, not a stale sibling's.
  ply.in_check[height] = in_check;
  ply.safe_check[height] = false;

  int best_value = VALUE_NONE;
  Move best_move = MOVE_NONE;
  int perpetual_count = 0, perpetual_limit = 0;

  // Null move, verified at high depth.
  if (null_move_allowed(in_check, node_type, depth, pos.piece_count[us], beta)) {
    int value;
    if (search_null_move(pos, alpha, beta, depth, height, hash_move, checkers, thread, value)) return value;
  }

  // Internal iterative deepening finds a first move for a PV node.
  if (node_type == NODE_PV && hash_move == MOVE_NONE && depth >= 3) {
    Move m = MOVE_NONE;
    const int v = search_iid(pos, alpha, beta, depth, height, checkers, m, thread);
    if (search_stopped(thread)) return v;
    hash_move = m;
    ply.in_check[height] = in_check;
    ply.safe_check[height] = false;
  }

  // The perpetual-check rule.
  if (in_check && search_perpetual(pos, node_type, height, thread, perpetual_count, perpetual_limit)) return 0;

  // The move picker.
  SortState sort;
  sort_init(sort, pos, checkers, height, hash_move, node_type == NODE_PV, thread);
  const bool single_reply = in_check && sort.list.count == 1;

  // The move loop.
  Move searched[MOVE_LIST_SIZE];
  bool fail_high[MOVE_LIST_SIZE];
  int moves_searched = 0, best_index = -1;
  bool wsd_mode = false;
  ScoutNode node{depth, alpha, beta, in_check, single_reply, 0, VALUE_NONE, false, 0};
  Move child_pv[PV_MAX];
  child_pv[0] = MOVE_NONE;

  // With several threads, a later move that another thread is searching at
  // this node right now waits until the end of the list (smp/busy.h).
  const bool busy_on = thread_count >= 2 && depth >= BUSY_MIN_DEPTH;
  Move deferred[BUSY_DEFER_MAX];
  int deferred_value[BUSY_DEFER_MAX];
  int deferred_count = 0, deferred_next = 0;
  bool picker_done = false;
  auto next_move = [&](int& value) {
    while (!picker_done) {
      const Move m = sort_next(sort, thread);
      if (m == MOVE_NONE) {
        picker_done = true;
        break;
      }
      value = sort.value;
      if (busy_on && moves_searched > 0 && deferred_count < BUSY_DEFER_MAX && busy_is_marked(pos.key, m)) {
        deferred[deferred_count] = m;
        deferred_value[deferred_count] = value;
        deferred_count++;
        continue;
      }
      return m;
    }
    if (deferred_next >= deferred_count) return static_cast<Move>(MOVE_NONE);
    value = deferred_value[deferred_next];
    return deferred[deferred_next++];
  };

  int mv = 0;
  for (Move m; (m = next_move(mv)) != MOVE_NONE;) {
    // The child's cluster starts loading now, while the move's rules run.
    if (depth >= 2) trans_prefetch(board_key_after(pos, m));
    int new_depth;
    bool reduced = false;
    bool no_check = false;  // m was tested and gives no check

    // Extensions, reductions and pruning.
    if (node_type != NODE_PV) {
      node.alpha = alpha;
      node.beta = beta;
      node.moves_searched = moves_searched;
      node.best_value = best_value;
      const bool search_it = scout_rule(node, pos, m, mv, thread, new_depth, reduced, no_check);
      best_value = node.best_value;
      if (!search_it) continue;
    } else {
      bool gives_check;
      new_depth = new_depth_pv(depth, height, m, pos, single_reply, thread, gives_check);
      no_check = !single_reply && !gives_check;  // a single reply is not tested
      reduced = pv_reduce(depth, moves_searched, in_check, pos, m, mv, thread, new_depth);
    }

    // Search the child: a null window first for the later moves of a PV
    // node, and a reduced move that fails high once more at its full depth.
    const int slot = moves_searched < MOVE_LIST_SIZE ? moves_searched : MOVE_LIST_SIZE - 1;
    fail_high[slot] = false;
    const uint64_t busy_word = busy_on ? busy_mark(pos.key, m) : 0;
    UndoRecord undo;
    board_make_move(pos, m, undo);
    if (new_depth > 0) trans_prefetch(pos.key);
    ply.no_check[height + 1] = no_check;
    int v;
    if (node_type != NODE_PV) {
      v = -search_child(pos, -beta, -alpha, new_depth, height + 1, node_type, child_pv, thread);
    } else if (best_value == VALUE_NONE) {
      v = -search_child(pos, -beta, -alpha, new_depth, height + 1, NODE_PV, child_pv, thread);
    } else {
      v = -search_child(pos, -alpha - 1, -alpha, new_depth, height + 1, NODE_SCOUT, child_pv, thread);
      if (v > alpha) v = -search_child(pos, -beta, -alpha, new_depth, height + 1, NODE_PV, child_pv, thread);
    }
    if (reduced && v >= beta)
      v = -search_child(pos, -beta, -alpha, new_depth + 1, height + 1, node_type, child_pv, thread);
    ply.no_check[height + 1] = false;
    if (v >= beta) fail_high[slot] = true;

    board_unmake_move(pos, m, undo);
    if (busy_on) busy_unmark(busy_word);
    searched[slot] = m;
    moves_searched = slot + 1;
    // An interrupted search proves nothing: unwind without storing.
    if (search_stopped(thread)) return v;

    // Best so far, cut-off, and the fail-high rule of PV nodes (WSD).
    if (v > best_value) {
      best_value = v;
      if (node_type == NODE_PV) pv_join(pv, m, child_pv);
      if (v > alpha) {
        alpha = v;
        best_move = m;
        best_index = slot;
        if (v >= beta) {
          if (node_type == NODE_PV && params.wsd && wsd_doubts_fail_high(v)) {
            alpha = wsd_alpha(beta);
            wsd_mode = true;
            continue;
          }
          break;
        }
      }
    }
    if (wsd_mode && wsd_gives_up(v, beta)) break;
  }

  // No legal move: mate or stalemate.
  if (best_value == VALUE_NONE) return in_check ? height - VALUE_MATE : 0;

  // A quiet best move becomes a killer and gains history; after a cut-off
  // the success counters learn from every quiet move searched.
  if (best_move != MOVE_NONE && sort_is_quiet(best_move, pos)) {
    history_good(best_move, pos, depth, height, thread);
    if (best_value >= beta)
      history_after_cutoff(pos, searched, fail_high, best_index, best_move, depth, node_type, thread);
  }

  // Store, then the perpetual-check adjustment: a long series of safe queen
  // checks is a draw, whatever the table keeps.
  trans_store(pos.key, best_move, depth, search_bound_bits(best_value, alpha_entry, beta),
              value_to_trans(best_value, height));
  if (perpetual_count > 0 && perpetual_count >= perpetual_limit && best_value > 0 && best_value <= MATE_THRESHOLD - 1)
    return 0;
  return best_value;
}

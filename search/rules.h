// The per-move rules of the full-width search: at which depth a move's
// subtree is searched (extended to the node's own depth, the normal depth - 1,
// reduced by one or two plies) or whether it is pruned unsearched.
//
// The rules lean on the move value the move picker hands out with each move:
// MOVE_VALUE_GOOD (16384) for the hash move, good captures, killers and
// evasions, 16383 for losing captures and under-promotions, and a quiet
// move's success rate 16384 * hit / total otherwise. A quiet move below is a
// move whose value is below 16384.
//
// PV nodes prune nothing and extend checks, first captures and passed-pawn
// pushes (new_depth_pv); other nodes extend checks conditionally, drop quiet
// moves with a poor history, prune by futility against a lazy evaluation,
// drop or reduce hanging pieces at tactical threads and reduce late moves
// (scout_rule, inline because it runs for every move of every node).
#pragma once

#include "board/attack.h"
#include "board/move.h"
#include "board/position.h"
#include "board/see.h"
#include "eval/eval.h"
#include "search/params.h"

constexpr int HIST_DROP_LIMIT[7] = {16384, 12288, 10240, 8192, 6144, 4096, 2048};
constexpr int FUTILITY_HISTORY_LIMIT[7] = {16384, 14336, 13924, 13312, 12288, 11264, 10240};

// The pawn on m's from-square will be passed on its to-square: no pawn of
// either colour ahead of it on its file and no enemy pawn ahead on a
// neighbouring file. Tested before the move is made.
bool passed_pawn_push(const Position& pos, Move m);

// The moving man is a pawn that will be passed on its to-square. Most moves
// are not pawn moves: they are answered here, without the call.
inline bool passed_pawn_move(const Position& pos, Move m) {
  return piece_is_pawn(pos.cells[move_from_sq(m)]) && passed_pawn_push(pos, m);
}

// Whether a checking move with value mv is extended at depth, before the
// positional thread's "every check" clause.
bool check_extends(const Position& pos, Move m, int depth, int mv, ThreadId thread);

// PV node: the new depth of m, and whether it gives check. Sets or clears
// capture_extended[height + 1] of the thread's ply records.
int new_depth_pv(int depth, int height, Move m, Position& pos, bool single_reply, ThreadId thread,
                 bool& gives_check);
// Non-PV use by search_verify: depth when m gives check and is extended, else
// depth - 1.
int new_depth_scout(int depth, Move m, Position& pos, int mv, ThreadId thread, bool& gives_check);
// The depth of m in search_verify's plain move loop (value mv from the
// picker): the PV rule at PV nodes, the node's depth for a single reply,
// else the scout check rule; at a positional thread every check is searched
// at the node's depth, as in the full-width search.
int new_depth_verify(int depth, int height, Move m, Position& pos, int node_type, bool single_reply, int mv,
                     ThreadId thread);

// What a non-PV node knows when it decides about its next move. The node
// keeps one of these for its whole move loop; the rule may raise best_value
// and compute futility_value (at most once per node).
struct ScoutNode {
  int depth;
  int alpha;
  int beta;
  bool in_check;
  bool single_reply;
  int moves_searched;
  int best_value;
  bool futility_known;
  int futility_value;
};

// Decides about move m (value mv, from the picker) at a non-PV node. Returns
// false when m is pruned; otherwise new_depth and reduced say how to search
// it, and no_check whether m was tested and gives no check (false when it
// was not tested). Runs for every move of every non-PV node, hence inline.
inline bool scout_rule(ScoutNode& node, Position& pos, Move m, int mv, ThreadId thread, int& new_depth,
                       bool& reduced, bool& no_check) {
  const SearchParams& params = search_params[thread];
  const int depth = node.depth;
  reduced = false;

  // A forced reply is searched at full depth.
  no_check = false;
  if (node.single_reply) {
    new_depth = depth;
    return true;
  }

  new_depth = depth - 1;
  const bool gives_check = move_gives_check(pos, m);
  no_check = !gives_check;
  if (gives_check && (!params.tactical || check_extends(pos, m, depth, mv, thread))) new_depth = depth;

  // Only quiet, non-checking, non-extended moves outside check may be pruned
  // or reduced, and never a pawn that becomes passed.
  if (new_depth >= depth || mv >= 16384 || node.in_check || gives_check || passed_pawn_move(pos, m)) return true;

  const bool pruning_allowed =
      node.alpha < MATE_THRESHOLD && node.beta > -MATE_THRESHOLD && depth <= params.tactical_depth;
  if (pruning_allowed) {
    // The first move of a node is always searched.
    if (node.moves_searched == 0) return true;

    // History drop: late quiet moves that rarely succeed.
    if (params.history_drop && depth <= 6 && mv < HIST_DROP_LIMIT[depth] && node.moves_searched >= depth + 1)
      return false;

    // Futility against a lazy evaluation raised by the depth's margin.
    if (depth <= params.futility_depth && depth <= FUTILITY_DEPTH_MAX && mv < FUTILITY_HISTORY_LIMIT[depth]) {
      if (!node.futility_known) {
        node.futility_known = true;
        const int margin = params.futility_margin[depth];
        if (pos.piece_count[pos.side_to_move ^ 1] >= 2 && node.alpha >= -MATE_THRESHOLD)
          node.futility_value = margin + eval_position(pos, node.alpha - margin, node.alpha - margin, thread);
        else
          node.futility_value = node.beta + 1;
      }
      if (node.futility_value <= node.alpha) {
        if (node.futility_value > node.best_value) node.best_value = node.futility_value;
        return false;
      }
    }

    // Hanging pieces, at tactical threads only.
    if (params.tactical) {
      bool try_reduce = params.reduce_hangers;
      if (params.drop_hangers && depth <= 6) {
        try_reduce = false;
        if (mv < FUTILITY_HISTORY_LIMIT[depth] && !see_at_least(m, pos, -99)) return false;
      }
      if (try_reduce && mv < 8192 - 64 * depth) {
        if (!params.drop_hangers && depth < 3) return true;
        if (!see_at_least(m, pos, -99)) {
          new_depth -= 1;
          reduced = true;
        }
      }
    }
  }

  // Late-move reduction.
  if (node.moves_searched >= 3 && depth >= 3 &&
      ((params.tactical && depth <= params.tactical_depth) || mv <= params.history_threshold - 64 * depth)) {
    new_depth -= 1;
    reduced = true;
  }
  return true;
}

// The same without the check answer.
inline bool scout_rule(ScoutNode& node, Position& pos, Move m, int mv, ThreadId thread, int& new_depth,
                       bool& reduced) {
  bool no_check;
  return scout_rule(node, pos, m, mv, thread, new_depth, reduced, no_check);
}

// The PV reduction of a tactical thread, applied to the result of
// new_depth_pv. Returns whether the move was reduced.
inline bool pv_reduce(int depth, int moves_searched, bool in_check, const Position& pos, Move m, int mv,
                      ThreadId thread, int& new_depth) {
  const SearchParams& params = search_params[thread];
  if (!params.tactical || depth > params.tactical_depth || moves_searched < 6 || depth < 3 || new_depth >= depth ||
      in_check || mv > params.history_threshold - 64 * depth || passed_pawn_move(pos, m))
    return false;
  new_depth -= 1;
  return true;
}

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

#include "board/position.h"
#include "search/params.h"

constexpr int HIST_DROP_LIMIT[7] = {16384, 12288, 10240, 8192, 6144, 4096, 2048};
constexpr int FUTILITY_HISTORY_LIMIT[7] = {16384, 14336, 13924, 13312, 12288, 11264, 10240};

// The moving piece is a pawn that will be passed on its to-square: no pawn of
// either colour ahead of it on its file and no enemy pawn ahead on a
// neighbouring file. Tested before the move is made.
bool passed_pawn_move(const Position& pos, Move m);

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

// Decides about move m (value mv) at a non-PV node. Returns false when m is
// pruned; otherwise new_depth and reduced say how to search it.
bool scout_rule(ScoutNode& node, Position& pos, Move m, int mv, ThreadId thread, int& new_depth, bool& reduced);
// The PV reduction of a tactical thread, applied to the result of new_depth_pv.
bool pv_reduce(int depth, int moves_searched, bool in_check, Position& pos, Move m, int mv, ThreadId thread,
               int& new_depth);

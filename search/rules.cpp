// Extensions and the PV-node depth rule. See search/rules.h.
#include "search/rules.h"

#include "board/geometry.h"
#include "board/makemove.h"
#include "board/move.h"
#include "search/search.h"

// Compares rank bitmaps: `ahead` holds the ranks beyond the to-square as the mover counts them.
// Own pawns are tested as stored, while enemy pawns, kept from their own side's view, are mirrored
// by bits_reversed first.
bool passed_pawn_push(const Position& pos, Move m) {
  const Piece p = pos.cells[move_from_sq(m)];
  const Colour s = piece_colour(p), o = s ^ 1;
  const Square to = move_to_sq(m);
  const int ahead = rank_bit_gt[square_relative_rank(to, s)];
  const int f = square_file(to);
  if (ahead & pos.pawn_files[s][f]) return false;
  if (ahead & bits_reversed[pos.pawn_files[o][f]]) return false;
  if (ahead & bits_reversed[pos.pawn_files[o][f - 1]]) return false;
  if (ahead & bits_reversed[pos.pawn_files[o][f + 1]]) return false;
  return true;
}

bool check_extends(const Position& pos, Move m, int depth, int mv, ThreadId thread) {
  // At the other depths, value 16383 is refused outright and 8192 or more passes without an
  // exchange test. A check valued 6000 must therefore lose no more than 100 in the exchange.
  if (depth == 1 || depth > search_params[thread].tactical_depth) return true;
  return mv != 16383 && (mv >= 8192 || see_at_least(m, pos, -100));
}

int new_depth_pv(int depth, int height, Move m, Position& pos, bool single_reply, ThreadId thread,
                 bool& gives_check) {
  gives_check = false;
  if (single_reply) return depth;

  gives_check = move_gives_check(pos, m);
  PlyRecord& ply = ply_records[thread];
  // Cleared before the check return, so a flag set for an earlier sibling cannot deny this move's
  // child its own capture extension.
  ply.capture_extended[height + 1] = false;
  if (gives_check) return depth;

  const Piece victim = pos.cells[move_to_sq(m)];
  if (victim != EMPTY) {
    if (!piece_is_pawn(victim)) {
      // Counted before the move is made, so the victim is included: a total of 3 becomes 2. These
      // endgame cases extend even straight after an extended capture.
      const int w = pos.piece_count[WHITE], b = pos.piece_count[BLACK];
      if (w + b == 3) return depth;
      if ((w == 3 && b == 2) || (w == 2 && b == 3)) {
        ply.capture_extended[height + 1] = true;
        return depth;
      }
    }
    // Only the first of two captures in a row is extended.
    if (!ply.capture_extended[height]) {
      ply.capture_extended[height + 1] = true;
      return depth;
    }
  }
  if (move_kind(m) == MOVE_EN_PASSANT && !ply.capture_extended[height]) {
    ply.capture_extended[height + 1] = true;
    return depth;
  }
  // Also reached by a second capture in a row, which still keeps full depth if it makes a passed
  // pawn.
  if (passed_pawn_move(pos, m)) return depth;
  return depth - 1;
}

int new_depth_scout(int depth, Move m, Position& pos, int mv, ThreadId thread, bool& gives_check) {
  gives_check = move_gives_check(pos, m);
  if (gives_check && check_extends(pos, m, depth, mv, thread)) return depth;
  return depth - 1;
}

int new_depth_verify(int depth, int height, Move m, Position& pos, int node_type, bool single_reply, int mv,
                     ThreadId thread) {
  bool gives_check = false;
  int new_depth;
  if (node_type == NODE_PV)
    new_depth = new_depth_pv(depth, height, m, pos, single_reply, thread, gives_check);
  else if (single_reply)
    new_depth = depth;
  else
    new_depth = new_depth_scout(depth, m, pos, mv, thread, gives_check);
  // Only the scout branch can arrive here with a check and a lowered depth, so this overrides a
  // refusal by check_extends.
  if (new_depth < depth && gives_check && !search_params[thread].tactical) new_depth = depth;
  return new_depth;
}

// Move generation for the side to move. The generators are staged for the
// search: captures and promotions first, quiet moves, castling and en passant
// separately, and a dedicated evasion generator when in check. Apart from
// gen_legal and the legal mode of gen_evasions the moves are pseudo-legal:
// they may leave the mover's king in check, which move_is_legal settles.
//
// Emission order is fixed (pieces in piece-list order, directions in delta
// order, then pawns in pawn-list order; promotions as queen, knight, rook,
// bishop) because the move ordering sorts by score and keeps generation order
// among equal scores.
#pragma once

#include "board/attack.h"
#include "board/move.h"

// A colour's piece list holds the kinds in runs, king, queens, rooks,
// bishops, knights (make and unmake keep it so), each as long as its type
// count: a generator gives each run its own loop instead of asking every
// piece for its kind. Each field is the end of one run.
struct PieceRuns {
  const int* kings_end;
  const int* queens_end;
  const int* rooks_end;
  const int* bishops_end;
  const int* knights_end;
};

inline PieceRuns gen_piece_runs(const Position& pos, Colour c) {
  PieceRuns r;
  r.kings_end = pos.piece_list[c] + pos.type_count[INDEX_WK + c];
  r.queens_end = r.kings_end + pos.type_count[INDEX_WQ + c];
  r.rooks_end = r.queens_end + pos.type_count[INDEX_WR + c];
  r.bishops_end = r.rooks_end + pos.type_count[INDEX_WB + c];
  r.knights_end = r.bishops_end + pos.type_count[INDEX_WN + c];
  return r;
}

struct MoveList {
  int count;
  Move moves[MOVE_LIST_SIZE];
  int16_t scores[MOVE_LIST_SIZE];
};

void gen_all(MoveList& list, const Position& pos);
// Captures and promotions, each with its score in list.scores: most
// valuable victim first, then least valuable mover, 6 * victim kind - mover
// kind + 5 (0 to 35; a promotion that takes scores as the pawn's capture),
// and a promotion onto an empty square the kind of the piece it makes - 5
// (-4 to -1), below every capture.
void gen_captures(MoveList& list, const Position& pos);
// The parts of that score, for the generator and the move pickers alike.
constexpr int capture_victim_score(int kind) { return 6 * kind; }
constexpr int capture_mover_score(int kind) { return 5 - kind; }
constexpr int promotion_order_score(int kind) { return kind - 5; }
void gen_quiet(MoveList& list, const Position& pos);
void gen_castling(MoveList& list, const Position& pos);
void gen_en_passant(MoveList& list, const Position& pos, Square target);
// In check only. With legal, pinned movers and attacked king squares are
// skipped; with probe, nothing is written and the result says whether at
// least one move exists.
bool gen_evasions(MoveList& list, const Position& pos, const Checkers& checkers, bool legal, bool probe);
void gen_legal(MoveList& list, Position& pos);
void gen_filter_legal(MoveList& list, Position& pos);
bool move_is_pseudo_legal(Move m, const Position& pos);
// The full legality test: en passant is made and tested, a king move's
// destination must not be attacked, a pinned man must stay on its pin line.
bool move_is_legal_full(Move m, Position& pos);
// A man that shares no line with its own king cannot be pinned, so its move
// (en passant aside) is legal at once; only the king, en passant and men on
// one of the king's lines need the full test. Asked for nearly every move
// the search plays, hence inline.
inline bool move_is_legal(Move m, Position& pos) {
  const Square from = move_from_sq(m);
  const Square K = pos.piece_list[pos.side_to_move][0];
  if (move_kind(m) != MOVE_EN_PASSANT && from != K && delta_slider_step(K - from) == 0) return true;
  return move_is_legal_full(m, pos);
}
// Number of legal moves (for perft leaves), without building a kept list.
int gen_legal_count(Position& pos);

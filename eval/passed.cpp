#include "eval/passed.h"

#include "board/geometry.h"
#include "board/move.h"
#include "board/see.h"
#include "eval/weights.h"

namespace {

constexpr int BASE_FREE_PATH = 192;   // next square empty and not lost to an exchange
constexpr int BASE_ESCORTED = 160;    // own king next to the pawn and to the promotion square
constexpr int BASE_BLOCKED = 128;
constexpr int UNSTOPPABLE_TO_MOVE = 1023;
constexpr int UNSTOPPABLE_NOT_TO_MOVE = 978;
// Every passed pawn's value starts here, in the opening and in the endgame;
// the rest grows with its rank.
constexpr int PASSED_OPENING = 11, PASSED_ENDGAME = 21;

// The value of one passed pawn of colour c on square p (relative rank r).
EvalTerm passed_pawn(const Position& pos, Colour c, Square p, int r) {
  Colour o = c ^ 1;
  int factor = PASSED_RANK_FACTOR[r];
  // Below its fourth rank a passed pawn's rank factor is 0, and every
  // rank-scaled part of its value with it: the base value, the distances of
  // the kings and the exchange on its square in front change nothing.
  if (factor == 0) return EvalTerm{PASSED_OPENING, PASSED_ENDGAME};
  int file = square_file(p);
  Square front = p + PAWN_FORWARD[c];
  Square queening = square_make(file, c == WHITE ? RANK_8 : RANK_1);
  Square king = pos.piece_list[c][0];
  Square enemy_king = pos.piece_list[o][0];

  // An escorting king stands next to the pawn and next to its promotion
  // square; in front of a rook pawn it only blocks it.
  bool rook_file = file == FILE_A || file == FILE_H;
  bool escort = square_distance(king, queening) <= 1 && square_distance(king, p) <= 1 &&
                !(square_file(king) == file && rook_file);

  int normal;
  if (pos.cells[front] == EMPTY) {
    Move push = move_make(p, front);
    if (square_is_promotion[front]) push = static_cast<Move>(push | MOVE_PROMOTE_QUEEN);
    normal = see_at_least(push, pos, 0) ? BASE_FREE_PATH : escort ? BASE_ESCORTED : BASE_BLOCKED;
  } else {
    normal = escort ? BASE_ESCORTED : BASE_BLOCKED;
  }

  int unstoppable = pos.side_to_move == c ? UNSTOPPABLE_TO_MOVE : UNSTOPPABLE_NOT_TO_MOVE;
  int base = normal;
  if (pos.piece_count[o] == 1) {  // the defender has only its king
    bool own_man_ahead = false;
    for (Square x = front; x != queening + PAWN_FORWARD[c]; x += PAWN_FORWARD[c])
      if (piece_is_colour(pos.cells[x], c)) own_man_ahead = true;
    if (own_man_ahead) {
      base = escort ? unstoppable : normal;
    } else {
      // The rule of the square: from its second rank the pawn may still
      // step twice, so it counts as one square further on.
      Square start = r == RANK_2 ? front : p;
      int steps = square_distance(start, queening) + (pos.side_to_move == o ? 1 : 0);
      if (steps < square_distance(enemy_king, queening) || escort) base = unstoppable;
    }
  }

  int value = base - 5 * square_distance(front, king) + 21 * square_distance(front, enemy_king);
  // Queen endings: a far advanced passed pawn matters more when it alone
  // decides, the more so the smaller its value already is.
  if (pos.piece_count[WHITE] == 2 && pos.piece_count[BLACK] == 2 && pos.type_count[INDEX_WQ] == 1 &&
      pos.type_count[INDEX_BQ] == 1 && r >= RANK_5)
    value += 5100 / (value + 85);

  return EvalTerm{PASSED_OPENING + (63 * factor + 128) / 256, PASSED_ENDGAME + (factor * value + 128) / 256};
}

}  // namespace

void eval_passed_pawns(const Position& pos, const PawnInfo& pawns, int& op, int& eg, EvalTerm* side) {
  EvalTerm sums[2];
  for (Colour c = WHITE; c <= BLACK; c++) {
    sums[c] = EvalTerm{0, 0};
    for (int bits = pawns.passed_files[c]; bits; bits &= bits - 1) {
      int file = __builtin_ctz(bits) + FILE_A;
      int r = bits_last_rank[pos.pawn_files[c][file]];
      // A pawn on its last rank can only come from a faulty set-up; it has
      // no square in front of it to score.
      if (r >= RANK_8) continue;
      Square p = square_make(file, r ^ RANK_MIRROR[c]);
      EvalTerm t = passed_pawn(pos, c, p, r);
      sums[c].op += t.op;
      sums[c].eg += t.eg;
    }
  }
  if (side) {
    side[WHITE] = sums[WHITE];
    side[BLACK] = sums[BLACK];
  }
  op += weight_scale(sums[WHITE].op - sums[BLACK].op, weight_passed_pawns);
  eg += weight_scale(sums[WHITE].eg - sums[BLACK].eg, weight_passed_pawns);
}

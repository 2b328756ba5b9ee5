#include "board/movegen.h"

#include <initializer_list>

#include "board/makemove.h"
#include "board/move.h"
#include "board/rays.h"
#include "board/reach.h"

namespace {

// The most moves one piece can add (a queen in the open). A generator stops
// adding pieces once a list has less room than that left, so no position a
// FEN can describe writes past the end of a MoveList.
constexpr int LIST_GUARD = MOVE_LIST_SIZE - 28;

inline void add(MoveList& list, int code) { list.moves[list.count++] = static_cast<Move>(code); }

inline Move* put_promotions(Move* out, int code) {
  out[0] = static_cast<Move>(code | MOVE_PROMOTE_QUEEN);
  out[1] = static_cast<Move>(code | MOVE_PROMOTE_KNIGHT);
  out[2] = static_cast<Move>(code | MOVE_PROMOTE_ROOK);
  out[3] = static_cast<Move>(code | MOVE_PROMOTE_BISHOP);
  return out + 4;
}

inline void add_promotions(MoveList& list, int code) {
  put_promotions(list.moves + list.count, code);
  list.count += 4;
}

inline void add_pawn_move(MoveList& list, Square from, Square to) {
  int code = move_make(from, to);
  if (square_is_promotion[to])
    add_promotions(list, code);
  else
    add(list, code);
}

// A pawn's left capture, then its right one (each as four promotions on the
// last rank).
inline void add_pawn_captures(MoveList& list, const Position& pos, Square from, Square ahead, int them_flag) {
  if (pos.cells[ahead - 1] & them_flag) add_pawn_move(list, from, ahead - 1);
  if (pos.cells[ahead + 1] & them_flag) add_pawn_move(list, from, ahead + 1);
}

// The generator's loops run over the fixed delta sets below, known at
// compile time, so each piece's directions unroll; the moves go through a
// local write pointer, which the compiler keeps in a register (a store through
// list.count could alias the board cells and would force reloads).
constexpr int GEN_KNIGHT[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int GEN_BISHOP[4] = {-17, -15, 15, 17};
constexpr int GEN_ROOK[4] = {-16, -1, 1, 16};
constexpr int GEN_QUEEN[8] = {-17, -16, -15, -1, 1, 15, 16, 17};

template <bool Captures, bool Quiets, int N>
inline Move* gen_steps(Move* out, const uint8_t* cells, Square from, const int (&deltas)[N], int them_flag) {
  int from_code = square_to_64[from] << 6;
#pragma GCC unroll 8
  for (int d : deltas) {
    Square to = from + d;
    int target = cells[to];
    if (target == EMPTY) {
      if constexpr (Quiets) *out++ = static_cast<Move>(from_code | square_to_64[to]);
    } else if (target & them_flag) {
      if constexpr (Captures) *out++ = static_cast<Move>(from_code | square_to_64[to]);
    }
  }
  return out;
}

template <bool Captures, bool Quiets, int N>
inline Move* gen_slides(Move* out, const uint8_t* cells, Square from, const int (&deltas)[N], int them_flag) {
  int from_code = square_to_64[from] << 6;
#pragma GCC unroll 8
  for (int d : deltas) {
    Square to = from + d;
    while (cells[to] == EMPTY) {
      if constexpr (Quiets) *out++ = static_cast<Move>(from_code | square_to_64[to]);
      to += d;
    }
    if constexpr (Captures)
      if (cells[to] & them_flag) *out++ = static_cast<Move>(from_code | square_to_64[to]);
  }
  return out;
}

// ---- captures through occupancy sets ----
// For captures only the first man on each ray matters. A slider's reach set
// (board/reach.h: a multiplication and a table load per line, no bit scan)
// met with the enemy's men gives its captures at once, and most pieces have
// none, so their moves cost nothing more. The moves are then written in the
// order of the piece's delta set, which the move ordering's ties depend on:
// the knight's and king's delta sets and the rook's (-16, -1, 1, 16: down
// the file, along the rank, up the file) run from the lowest square to the
// highest, so their captures are the set's bits from the lowest one up. A
// bishop's or queen's rays do not (a target one rank down to the right lies
// below one a rank down to the left only when farther away), so when one
// takes more than one man its captures are read ray by ray instead.

// Each capture is scored as it is written, most valuable victim first, then
// least valuable mover (see gen_captures in board/movegen.h): the generator
// knows the mover's kind from the run it walks, and the victim's part is one
// table entry per piece code.
struct VictimScores {
  int8_t score[256];  // capture_victim_score of the man of that code, 0 for an empty cell
};
constexpr VictimScores victim_scores_build() {
  VictimScores t{};
  for (Piece p = 0; p < 256; p++)
    if (piece_kind_of(p) >= 0) t.score[p] = static_cast<int8_t>(capture_victim_score(piece_kind_of(p)));
  return t;
}
constexpr VictimScores VICTIM_SCORES = victim_scores_build();

// Writes move code and score at the list's place n; the caller keeps it by
// advancing n.
inline void put_scored(MoveList& list, int n, int code, int score) {
  list.moves[n] = static_cast<Move>(code);
  list.scores[n] = static_cast<int16_t>(score);
}

// The captures of the set's targets, lowest square first.
inline int put_targets(MoveList& list, int n, const uint8_t* cells, int from_code, uint64_t targets, int mover) {
  while (targets) {
    const int to64 = __builtin_ctzll(targets);
    put_scored(list, n++, from_code | to64, VICTIM_SCORES.score[cells[square_from_64[to64]]] + mover);
    targets &= targets - 1;
  }
  return n;
}

// The captures of the targets ray by ray in the order of rays: each ray holds
// at most one (the first man on it), which is written always and kept by
// advancing n.
template <int N>
[[gnu::noinline]] int put_targets_by_rays(MoveList& list, int n, const uint8_t* cells, int from64, uint64_t targets,
                                          int mover, const int (&rays)[N]) {
  const int from_code = from64 << 6;
  for (int dir : rays) {
    const uint64_t t = targets & RAYS.mask[dir][from64];
    const int to64 = __builtin_ctzll(t | (uint64_t{1} << 63));
    put_scored(list, n, from_code | to64, VICTIM_SCORES.score[cells[square_from_64[to64]]] + mover);
    n += t != 0;
  }
  return n;
}

// A bishop's or queen's captures: one target is written at once, more go ray
// by ray.
template <int N>
inline int put_diagonal_targets(MoveList& list, int n, const uint8_t* cells, int from64, uint64_t targets, int mover,
                                const int (&rays)[N]) {
  if (targets == 0) return n;
  if (targets & (targets - 1)) return put_targets_by_rays(list, n, cells, from64, targets, mover, rays);
  return put_targets(list, n, cells, from64 << 6, targets, mover);
}

// A pawn's move onto the last rank as its four promotions, each with score.
inline int put_scored_promotions(MoveList& list, int n, int code, const int (&scores)[4]) {
  put_scored(list, n, code | MOVE_PROMOTE_QUEEN, scores[0]);
  put_scored(list, n + 1, code | MOVE_PROMOTE_KNIGHT, scores[1]);
  put_scored(list, n + 2, code | MOVE_PROMOTE_ROOK, scores[2]);
  put_scored(list, n + 3, code | MOVE_PROMOTE_BISHOP, scores[3]);
  return n + 4;
}

}  // namespace

void gen_captures(MoveList& list, const Position& pos) {
  const Colour us = pos.side_to_move;
  const int them_flag = (us ^ 1) + 1;
  const uint8_t* cells = pos.cells;
  const uint64_t occ = pos.occupied, white = pos.white;
  const uint64_t them = us == WHITE ? occ & ~white : white;
  const uint64_t pawns = pos.pawns & ~them;
  int n = list.count;
  // One loop per run of a kind in the piece list.
  const int* s = pos.piece_list[us];
  const PieceRuns runs = gen_piece_runs(pos, us);
  for (; s < runs.kings_end && n <= LIST_GUARD; s++) {
    const int from64 = square_to_64[*s];
    n = put_targets(list, n, cells, from64 << 6, reach_king(from64) & them, capture_mover_score(KIND_KING));
  }
  for (; s < runs.queens_end && n <= LIST_GUARD; s++) {
    const int from64 = square_to_64[*s];
    n = put_diagonal_targets(list, n, cells, from64, (reach_rook(occ, from64) | reach_bishop(occ, from64)) & them,
                             capture_mover_score(KIND_QUEEN), RAYS_QUEEN);
  }
  for (; s < runs.rooks_end && n <= LIST_GUARD; s++) {
    const int from64 = square_to_64[*s];
    n = put_targets(list, n, cells, from64 << 6, reach_rook(occ, from64) & them, capture_mover_score(KIND_ROOK));
  }
  for (; s < runs.bishops_end && n <= LIST_GUARD; s++) {
    const int from64 = square_to_64[*s];
    n = put_diagonal_targets(list, n, cells, from64, reach_bishop(occ, from64) & them, capture_mover_score(KIND_BISHOP),
                             RAYS_BISHOP);
  }
  for (; s < runs.knights_end && n <= LIST_GUARD; s++) {
    const int from64 = square_to_64[*s];
    n = put_targets(list, n, cells, from64 << 6, reach_knight(from64) & them, capture_mover_score(KIND_KNIGHT));
  }
  // The pawns in list order, each with its left capture, then its right one.
  // Off the seventh rank both are written and kept by advancing n (an edge
  // cell never holds an enemy man, so nothing off the board is kept); on it
  // each is four promotions, followed by the push's four.
  // Most nodes have no pawn that takes or promotes; the sets show it at once
  // and the pawns are skipped. Otherwise only the pawns that take or
  // promote are visited (seldom more than two of eight), still in list
  // order: each marks its list slot in a mask, which is then read from the
  // lowest slot up.
  constexpr uint64_t FILE_A_SET = 0x0101010101010101, FILE_H_SET = FILE_A_SET << 7;
  const uint64_t takers =
      us == WHITE ? ((them >> 7) & ~FILE_A_SET) | ((them >> 9) & ~FILE_H_SET) | (uint64_t{0xFF} << 48)
                  : ((them << 9) & ~FILE_A_SET) | ((them << 7) & ~FILE_H_SET) | (uint64_t{0xFF} << 8);
  uint64_t movers = pawns & takers;
  if (movers == 0) {
    list.count = n;
    return;
  }
  unsigned slots = 0;
  do {
    slots |= 1u << pos.list_index[square_from_64[__builtin_ctzll(movers)]];
    movers &= movers - 1;
  } while (movers);
  const int fwd = PAWN_FORWARD[us];
  const int left64 = us == WHITE ? 7 : -9;
  const int* pawn_list = pos.pawn_list[us];
  constexpr int PAWN = capture_mover_score(KIND_PAWN);
  for (; slots; slots &= slots - 1) {
    if (n > LIST_GUARD) break;
    const Square from = pawn_list[__builtin_ctz(slots)];
    const Square ahead = from + fwd;
    const int left = cells[ahead - 1], right = cells[ahead + 1];
    if (square_relative_rank(from, us) != RANK_7) {
      const int code = (square_to_64[from] << 6) + square_to_64[from] + left64;
      put_scored(list, n, code, VICTIM_SCORES.score[left] + PAWN);
      n += (left & them_flag) != 0;
      put_scored(list, n, code + 2, VICTIM_SCORES.score[right] + PAWN);
      n += (right & them_flag) != 0;
    } else {
      // A promotion that takes scores as the pawn's capture; one onto an
      // empty square by the piece it makes, below every capture.
      if (left & them_flag) {
        const int v = VICTIM_SCORES.score[left] + PAWN;
        n = put_scored_promotions(list, n, move_make(from, ahead - 1), {v, v, v, v});
      }
      if (right & them_flag) {
        const int v = VICTIM_SCORES.score[right] + PAWN;
        n = put_scored_promotions(list, n, move_make(from, ahead + 1), {v, v, v, v});
      }
      if (cells[ahead] == EMPTY)
        n = put_scored_promotions(list, n, move_make(from, ahead),
                                  {promotion_order_score(KIND_QUEEN), promotion_order_score(KIND_KNIGHT),
                                   promotion_order_score(KIND_ROOK), promotion_order_score(KIND_BISHOP)});
    }
  }
  list.count = n;
}

namespace {

// Captures and non-captures of the pieces (king included), in list order,
// each piece's moves in the order of its delta set.
template <bool Captures, bool Quiets>
void gen_pieces(MoveList& list, const Position& pos) {
  Colour us = pos.side_to_move;
  int them_flag = (us ^ 1) + 1;
  const uint8_t* cells = pos.cells;
  Move* out = list.moves + list.count;
  Move* guard = list.moves + LIST_GUARD;
  for (const int* s = pos.piece_list[us]; *s; s++) {
    if (out > guard) break;
    Square from = *s;
    Piece p = cells[from];
    if (p & KNIGHT_FLAG)
      out = gen_steps<Captures, Quiets>(out, cells, from, GEN_KNIGHT, them_flag);
    else if (p & KING_FLAG)
      out = gen_steps<Captures, Quiets>(out, cells, from, GEN_QUEEN, them_flag);
    else if ((p & QUEEN_FLAGS) == QUEEN_FLAGS)
      out = gen_slides<Captures, Quiets>(out, cells, from, GEN_QUEEN, them_flag);
    else if (p & ROOK_FLAG)
      out = gen_slides<Captures, Quiets>(out, cells, from, GEN_ROOK, them_flag);
    else
      out = gen_slides<Captures, Quiets>(out, cells, from, GEN_BISHOP, them_flag);
  }
  list.count = static_cast<int>(out - list.moves);
}

bool square_attacked_for_castle(const Position& pos, Square sq, Colour by) { return attack_is_attacked(pos, sq, by); }

// Is the king's step from K to to safe once made? (The position is restored.)
bool king_step_is_safe(Position& pos, Square K, Square to) {
  Colour us = pos.side_to_move;
  Move m = static_cast<Move>(move_make(K, to));
  UndoRecord undo;
  board_make_move(pos, m, undo);
  bool safe = !attack_is_attacked(pos, to, us ^ 1);
  board_unmake_move(pos, m, undo);
  return safe;
}

}  // namespace

void gen_castling(MoveList& list, const Position& pos) {
  int rights = pos.castle_flags;
  if (pos.side_to_move == WHITE) {
    if ((rights & CASTLE_WHITE_KING) && pos.cells[SQUARE_F1] == EMPTY && pos.cells[SQUARE_G1] == EMPTY &&
        !square_attacked_for_castle(pos, SQUARE_F1, BLACK))
      add(list, move_make(SQUARE_E1, SQUARE_G1) | MOVE_CASTLE);
    if ((rights & CASTLE_WHITE_QUEEN) && pos.cells[SQUARE_D1] == EMPTY && pos.cells[SQUARE_C1] == EMPTY &&
        pos.cells[SQUARE_B1] == EMPTY && !square_attacked_for_castle(pos, SQUARE_D1, BLACK))
      add(list, move_make(SQUARE_E1, SQUARE_C1) | MOVE_CASTLE);
  } else {
    if ((rights & CASTLE_BLACK_KING) && pos.cells[SQUARE_F8] == EMPTY && pos.cells[SQUARE_G8] == EMPTY &&
        !square_attacked_for_castle(pos, SQUARE_F8, WHITE))
      add(list, move_make(SQUARE_E8, SQUARE_G8) | MOVE_CASTLE);
    if ((rights & CASTLE_BLACK_QUEEN) && pos.cells[SQUARE_D8] == EMPTY && pos.cells[SQUARE_C8] == EMPTY &&
        pos.cells[SQUARE_B8] == EMPTY && !square_attacked_for_castle(pos, SQUARE_D8, WHITE))
      add(list, move_make(SQUARE_E8, SQUARE_C8) | MOVE_CASTLE);
  }
}

void gen_en_passant(MoveList& list, const Position& pos, Square target) {
  if (target == SQUARE_NONE) return;
  Colour us = pos.side_to_move;
  Square behind = target - PAWN_FORWARD[us];
  if (pos.cells[behind + 1] == PAWN_OF[us]) add(list, move_make(behind + 1, target) | MOVE_EN_PASSANT);
  if (pos.cells[behind - 1] == PAWN_OF[us]) add(list, move_make(behind - 1, target) | MOVE_EN_PASSANT);
}

void gen_all(MoveList& list, const Position& pos) {
  list.count = 0;
  gen_pieces<true, true>(list, pos);
  Colour us = pos.side_to_move;
  int them_flag = (us ^ 1) + 1;
  int fwd = PAWN_FORWARD[us];
  for (const int* s = pos.pawn_list[us]; *s; s++) {
    if (list.count > LIST_GUARD) return;
    Square from = *s;
    Square ahead = from + fwd;
    add_pawn_captures(list, pos, from, ahead, them_flag);
    if (pos.cells[ahead] == EMPTY) {
      add_pawn_move(list, from, ahead);
      if (square_relative_rank(from, us) == RANK_2 && pos.cells[ahead + fwd] == EMPTY)
        add(list, move_make(from, ahead + fwd));
    }
  }
  gen_en_passant(list, pos, pos.ep_square);
  gen_castling(list, pos);
}

void gen_quiet(MoveList& list, const Position& pos) {
  gen_pieces<false, true>(list, pos);
  Colour us = pos.side_to_move;
  int fwd = PAWN_FORWARD[us];
  for (const int* s = pos.pawn_list[us]; *s; s++) {
    if (list.count > LIST_GUARD) return;
    Square from = *s;
    int rank = square_relative_rank(from, us);
    if (rank == RANK_7) continue;
    Square ahead = from + fwd;
    if (pos.cells[ahead] != EMPTY) continue;
    add(list, move_make(from, ahead));
    if (rank == RANK_2 && pos.cells[ahead + fwd] == EMPTY) add(list, move_make(from, ahead + fwd));
  }
}

bool gen_evasions(MoveList& list, const Position& pos, const Checkers& checkers, bool legal, bool probe) {
  Colour us = pos.side_to_move, them = us ^ 1;
  int us_flag = us + 1;
  int fwd = PAWN_FORWARD[us];
  Square K = pos.piece_list[us][0];
  list.count = 0;
  // Emits one move; in probe mode the first move found answers the question.
#define EMIT(code)               \
  do {                           \
    if (probe) return true;      \
    add(list, (code));           \
  } while (0)

  // 1. King steps, except straight away from a sliding checker: the king's
  // own body would otherwise hide that checker's attack on the square.
  // Without the attack tests (and with at most two checkers) each step is
  // written and kept by advancing the pointer: which of the eight are open
  // is not foreseeable.
  if (!legal && !probe && checkers.count <= 2) {
    const int away0 = -checkers.steps[0], away1 = checkers.count > 1 ? -checkers.steps[1] : 0;
    const int from_code = square_to_64[K] << 6;
    Move* out = list.moves;
#pragma GCC unroll 8
    for (int d : GEN_QUEEN) {
      const int target = pos.cells[K + d];
      *out = static_cast<Move>(from_code | square_to_64[K + d]);
      out += (d != away0) & (d != away1) & (target != EDGE) & ((target & us_flag) == 0);
    }
    list.count = static_cast<int>(out - list.moves);
  } else {
    for (const int* d = QUEEN_DELTAS; *d; d++) {
      if (*d == -checkers.steps[0] && checkers.steps[0] != 0) continue;
      if (checkers.count > 1 && *d == -checkers.steps[1] && checkers.steps[1] != 0) continue;
      Square to = K + *d;
      int target = pos.cells[to];
      if (target == EDGE || (target & us_flag)) continue;
      if (legal && attack_is_attacked(pos, to, them)) continue;
      // With three or more checkers (only a set-up position has them) a
      // third line may run through the king's square, which neither the step
      // test above nor the attack test on the current board can see: play the
      // step out instead.
      if (checkers.count > 2 && !king_step_is_safe(const_cast<Position&>(pos), K, to)) continue;
      EMIT(move_make(K, to));
    }
  }
  // 2. Only the king can answer a double check.
  if (checkers.count >= 2) return false;

  Square d = checkers.squares[0];
  auto pinned = [&](Square from) { return legal && attack_is_pinned(pos, us, from); };

  // 3. Pawn captures of the checker.
  for (Square from : {d - fwd + 1, d - fwd - 1}) {
    if (pos.cells[from] != PAWN_OF[us] || pinned(from)) continue;
    int code = move_make(from, d);
    if (square_is_promotion[d]) {
      if (probe) return true;
      add_promotions(list, code);
    } else {
      EMIT(code);
    }
  }
  // 4. En passant, when the checker is the pawn that has just double-stepped.
  if (pos.ep_square != SQUARE_NONE && d == (pos.ep_square ^ 16)) {
    Square t = pos.ep_square;
    for (Square from : {t - fwd + 1, t - fwd - 1}) {
      if (pos.cells[from] != PAWN_OF[us]) continue;
      int code = move_make(from, t) | MOVE_EN_PASSANT;
      // Two pawns leave their squares at once, which a pin test of the
      // capturing pawn alone does not cover: play it out instead (the
      // position is restored exactly).
      if (legal && !move_is_legal(static_cast<Move>(code), const_cast<Position&>(pos))) continue;
      EMIT(code);
    }
  }
  // Non-king pieces whose move reaches square a, in list order.
  auto pieces_to = [&](Square a) -> bool {
    for (unsigned slots = attack_list_slots(pos, attack_pieces_reaching(pos, us, square_to_64[a])); slots;
         slots &= slots - 1) {
      const Square from = pos.piece_list[us][__builtin_ctz(slots)];
      if (pinned(from)) continue;
      if (probe) return true;
      add(list, move_make(from, a));
    }
    return false;
  };
  // 5. Captures of the checker by the pieces.
  if (pieces_to(d)) return true;
  // 6. Interpositions against a sliding checker.
  int step = checkers.steps[0];
  if (step != 0) {
    for (Square a = K + step; a != d; a += step) {
      Square from = a - fwd;
      if (pos.cells[from] == PAWN_OF[us]) {
        if (!pinned(from)) {
          int code = move_make(from, a);
          if (square_is_promotion[a]) {
            if (probe) return true;
            add_promotions(list, code);
          } else {
            EMIT(code);
          }
        }
      } else if (pos.cells[from] == EMPTY && square_relative_rank(a, us) == RANK_4 &&
                 pos.cells[from - fwd] == PAWN_OF[us]) {
        if (!pinned(from - fwd)) EMIT(move_make(from - fwd, a));
      }
      if (pieces_to(a)) return true;
    }
  }
#undef EMIT
  return false;
}

bool move_is_pseudo_legal(Move m, const Position& pos) {
  if (m == MOVE_NONE || m == MOVE_NULL) return false;
  if (m & MOVE_KIND_MASK) {
    MoveList list;
    gen_all(list, pos);
    for (int i = 0; i < list.count; i++)
      if (list.moves[i] == m) return true;
    return false;
  }
  Colour us = pos.side_to_move;
  Square from = move_from_sq(m), to = move_to_sq(m);
  Piece p = pos.cells[from];
  if (!piece_is_colour(p, us) || piece_is_colour(pos.cells[to], us)) return false;
  if (piece_is_pawn(p)) {
    if (square_is_promotion[to]) return false;
    int fwd = PAWN_FORWARD[us];
    int diff = to - from;
    if (pos.cells[to] == EMPTY) {
      if (diff == fwd) return true;
      return diff == 2 * fwd && square_relative_rank(from, us) == RANK_2 && pos.cells[from + fwd] == EMPTY;
    }
    return diff == fwd - 1 || diff == fwd + 1;
  }
  int diff = to - from;
  return (delta_attackers(diff) & p & ~PAWN_FLAGS) && attack_walk(pos, from, to, delta_step(diff));
}

namespace {

// En passant takes a man off a second square, which may open a line to the
// king: the capture is made and the king looked at. Kept out of line, so
// the common tests below need no stack frame for the undo record.
[[gnu::noinline]] bool en_passant_is_legal(Move m, Position& pos) {
  const Colour us = pos.side_to_move;
  UndoRecord undo;
  board_make_move(pos, m, undo);
  const bool safe = !attack_is_attacked(pos, pos.piece_list[us][0], us ^ 1);
  board_unmake_move(pos, m, undo);
  return safe;
}

}  // namespace

bool move_is_legal_full(Move m, Position& pos) {
  if (move_kind(m) == MOVE_EN_PASSANT) return en_passant_is_legal(m, pos);
  Colour us = pos.side_to_move;
  Square from = move_from_sq(m), to = move_to_sq(m);
  Square K = pos.piece_list[us][0];
  if (from == K) return !attack_is_attacked(pos, to, us ^ 1);
  // A man that stays on its line to the king keeps covering whatever it
  // covered, pinned or not: only a move off the line needs the pin test.
  if (delta_slider_step(K - to) == delta_slider_step(K - from)) return true;
  return !attack_is_pinned(pos, us, from);
}

namespace {

// The pieces of colour us pinned to their king, found once for a whole list
// instead of once per move: from the king, along each of the eight lines, the
// first man must be ours and the next one an enemy slider of that line.
struct PinSet {
  int count = 0;
  Square squares[8];
  bool contains(Square sq) const {
    for (int i = 0; i < count; i++)
      if (squares[i] == sq) return true;
    return false;
  }
};

PinSet pins_of(const Position& pos, Colour us) {
  PinSet pins;
  Square K = pos.piece_list[us][0];
  for (const int* d = QUEEN_DELTAS; *d; d++) {
    Square own = K + *d;
    while (pos.cells[own] == EMPTY) own += *d;
    if (!piece_is_colour(pos.cells[own], us)) continue;
    Square far = own + *d;
    while (pos.cells[far] == EMPTY) far += *d;
    int code = pos.cells[far];
    if (piece_is_colour(code, us ^ 1) && (code & direction_movers(*d))) pins.squares[pins.count++] = own;
  }
  return pins;
}

// move_is_legal with the pins already known.
bool legal_with_pins(Move m, Position& pos, const PinSet& pins) {
  Square from = move_from_sq(m);
  Colour us = pos.side_to_move;
  Square K = pos.piece_list[us][0];
  if (from == K || move_kind(m) == MOVE_EN_PASSANT) return move_is_legal(m, pos);
  if (!pins.contains(from)) return true;
  return delta_slider_step(K - move_to_sq(m)) == delta_slider_step(K - from);
}

}  // namespace

void gen_filter_legal(MoveList& list, Position& pos) {
  const PinSet pins = pins_of(pos, pos.side_to_move);
  int n = 0;
  for (int i = 0; i < list.count; i++) {
    if (legal_with_pins(list.moves[i], pos, pins)) {
      list.moves[n] = list.moves[i];
      list.scores[n] = list.scores[i];
      n++;
    }
  }
  list.count = n;
}

void gen_legal(MoveList& list, Position& pos) {
  list.count = 0;
  if (!pos.legal_kings) return;
  Checkers ch = attack_checkers(pos);
  if (ch.count > 0) {
    gen_evasions(list, pos, ch, true, false);
  } else {
    gen_all(list, pos);
    gen_filter_legal(list, pos);
  }
}

int gen_legal_count(Position& pos) {
  if (!pos.legal_kings) return 0;
  MoveList list;
  Checkers ch = attack_checkers(pos);
  if (ch.count > 0) {
    gen_evasions(list, pos, ch, true, false);
    return list.count;
  }
  gen_all(list, pos);
  const PinSet pins = pins_of(pos, pos.side_to_move);
  int n = 0;
  for (int i = 0; i < list.count; i++) n += legal_with_pins(list.moves[i], pos, pins);
  return n;
}

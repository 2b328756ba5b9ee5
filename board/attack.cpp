#include "board/attack.h"

#include <cstring>

#include "board/move.h"

#include "board/makemove.h"
#include "board/movegen.h"

int delta_slider_step_table[239];
int delta_step_table[239];
int delta_attackers_table[239];
int direction_movers_table[35];
uint64_t between_pattern_table[239];
uint64_t line_gate_pattern_table[239];
int piece_attack_class[256];
int king_zone_offsets_table[4][239][4];

namespace {

void init_king_zone_offsets() {
  std::memset(king_zone_offsets_table, 0, sizeof king_zone_offsets_table);
  const int* class_dirs[4] = {KNIGHT_DELTAS, BISHOP_DELTAS, ROOK_DELTAS, QUEEN_DELTAS};
  for (int k64 = 0; k64 < 64; k64++) {
    Square K = square_from_64[k64];
    for (int s64 = 0; s64 < 64; s64++) {
      Square S = square_from_64[s64];
      for (int cls = 0; cls < 4; cls++) {
        int* list = king_zone_offsets_table[cls][K - S + DELTA_OFFSET];
        auto add = [list](int o) {
          int n = 0;
          while (list[n] != 0) {
            if (list[n] == o) return;
            n++;
          }
          if (n < 2) {
            list[n] = o;
            list[n + 1] = 0;
          }
        };
        for (const int* d = class_dirs[cls]; *d; d++) {
          if (cls == 0) {
            Square t = S + *d;
            if (square_is_on_board(t) && t != K && square_distance(K, t) == 1) add(*d);
          } else {
            // The first square along the ray that touches the king's zone.
            for (int k = 1; k <= 7; k++) {
              Square t = S + k * *d;
              if (!square_is_on_board(t)) break;
              if (t != K && square_distance(K, t) == 1) {
                add(k * *d);
                break;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace

void attack_init() {
  std::memset(delta_slider_step_table, 0, sizeof delta_slider_step_table);
  std::memset(delta_step_table, 0, sizeof delta_step_table);
  std::memset(delta_attackers_table, 0, sizeof delta_attackers_table);
  std::memset(direction_movers_table, 0, sizeof direction_movers_table);
  std::memset(between_pattern_table, 0, sizeof between_pattern_table);
  for (int i = 0; QUEEN_DELTAS[i]; i++) {
    int s = QUEEN_DELTAS[i];
    bool diagonal = s == -17 || s == -15 || s == 15 || s == 17;
    int movers = diagonal ? BISHOP_FLAG : ROOK_FLAG;
    direction_movers_table[s + 17] = movers;
    for (int k = 1; k <= 7; k++) {
      int d = k * s + DELTA_OFFSET;
      delta_slider_step_table[d] = s;
      delta_step_table[d] = s;
      delta_attackers_table[d] |= movers;
      // The squares between lie j steps up from the lower square, 0 < j < k;
      // a step up of 1, 15, 16 or 17 cells is 1, 7, 8 or 9 on the 8 x 8 board.
      const int up = s < 0 ? -s : s;
      const int step64 = up == 1 ? 1 : up - 8;
      for (int j = 1; j < k; j++) between_pattern_table[d] |= uint64_t{1} << (j * step64);
    }
    delta_attackers_table[s + DELTA_OFFSET] |= KING_FLAG;
  }
  for (int i = 0; KNIGHT_DELTAS[i]; i++) {
    int d = KNIGHT_DELTAS[i];
    delta_step_table[d + DELTA_OFFSET] = d;
    delta_attackers_table[d + DELTA_OFFSET] |= KNIGHT_FLAG;
  }
  // Off the lines the gate holds both squares: the lower at bit 0, the
  // higher rank * 8 + file further up (a difference of cells is 16 per rank).
  for (int d = -119; d <= 119; d++) {
    uint64_t& gate = line_gate_pattern_table[d + DELTA_OFFSET];
    if (delta_slider_step_table[d + DELTA_OFFSET] != 0) {
      gate = between_pattern_table[d + DELTA_OFFSET];
      continue;
    }
    const int up = d < 0 ? -d : d;
    const int file = ((up + 8) & 15) - 8, rank = (up - file) / 16;
    const int up64 = rank * 8 + file;
    gate = up64 > 0 && up64 < 64 ? 1 | uint64_t{1} << up64 : 1;
  }
  delta_attackers_table[15 + DELTA_OFFSET] |= WHITE_PAWN_FLAG;
  delta_attackers_table[17 + DELTA_OFFSET] |= WHITE_PAWN_FLAG;
  delta_attackers_table[-15 + DELTA_OFFSET] |= BLACK_PAWN_FLAG;
  delta_attackers_table[-17 + DELTA_OFFSET] |= BLACK_PAWN_FLAG;

  for (int p = 0; p < 256; p++) piece_attack_class[p] = -1;
  piece_attack_class[WHITE_KNIGHT] = piece_attack_class[BLACK_KNIGHT] = 0;
  piece_attack_class[WHITE_BISHOP] = piece_attack_class[BLACK_BISHOP] = 1;
  piece_attack_class[WHITE_ROOK] = piece_attack_class[BLACK_ROOK] = 2;
  piece_attack_class[WHITE_QUEEN] = piece_attack_class[BLACK_QUEEN] = 3;
  init_king_zone_offsets();
}

bool attack_is_attacked(const Position& pos, Square sq, Colour c) {
  int behind = sq - PAWN_FORWARD[c];
  if (pos.cells[behind + 1] == PAWN_OF[c] || pos.cells[behind - 1] == PAWN_OF[c]) return true;
  const int s64 = square_to_64[sq];
  const uint64_t them = attack_colour_set(pos, c);
  if ((reach_knight(s64) & board_knights(pos) & them) | (reach_king(s64) & board_kings(pos) & them)) return true;
  // A slider's reach is worked out only when a slider of that colour stands
  // on one of the square's lines at all.
  const uint64_t diagonal = board_diagonal_movers(pos) & them, straight = board_line_movers(pos) & them;
  if ((diagonal & SLIDER_LINES.diagonal[s64]) && (reach_bishop(pos.occupied, s64) & diagonal)) return true;
  return (straight & SLIDER_LINES.straight[s64]) && (reach_rook(pos.occupied, s64) & straight);
}

namespace {

// The man of colour c that would attack the king at K along the line
// through from if from were empty: the first man beyond from, seen from the
// king, when nothing stands between from and the king and that man is a
// slider of colour c that moves along the line. s is the unit step from
// from towards the king (0 when they share no line). SQUARE_NONE otherwise.
inline Square slider_behind(const Position& pos, Square K, Square from, int s, Colour c) {
  if (s == 0 || !attack_walk(pos, from, K, s)) return SQUARE_NONE;
  Square b = from - s;
  while (pos.cells[b] == EMPTY) b -= s;
  const int code = pos.cells[b];
  return piece_is_colour(code, c) && (code & direction_movers(s)) ? b : SQUARE_NONE;
}

// The same when from holds a man: the gate answers "on one line with
// nothing between" in one test.
inline Square slider_behind_man(const Position& pos, Square K, Square from, int s, Colour c) {
  if (!attack_line_open(pos, from, K)) return SQUARE_NONE;
  Square b = from - s;
  while (pos.cells[b] == EMPTY) b -= s;
  const int code = pos.cells[b];
  return piece_is_colour(code, c) && (code & direction_movers(s)) ? b : SQUARE_NONE;
}

// Every man of the side not to move that attacks the king, by a walk over
// its pawns and its piece list.
Checkers checkers_by_scan(const Position& pos) {
  Checkers ch;
  int n = 0;
  Colour s = pos.side_to_move, o = s ^ 1;
  Square K = pos.piece_list[s][0];
  auto record = [&](Square sq, int step) {
    // Only a malformed position has three or more checkers; the first two
    // are all an evasion needs to know (more than one allows king moves
    // only), but the count stays true so that the evasion generator knows
    // when the step test cannot cover every checking line.
    if (n < 2) {
      ch.squares[n] = sq;
      ch.steps[n] = step;
    }
    n++;
  };
  Square behind = K - PAWN_FORWARD[o];
  if (pos.cells[behind + 1] == PAWN_OF[o]) record(behind + 1, 0);
  if (pos.cells[behind - 1] == PAWN_OF[o]) record(behind - 1, 0);
  const int* f = pos.piece_list[o];
  if (*f) f++;
  for (; *f; f++) {
    int d = K - *f;
    int code = pos.cells[*f];
    if (!(delta_attackers(d) & code)) continue;
    if (code & (BISHOP_FLAG | ROOK_FLAG)) {
      int s1 = delta_slider_step(d);
      if (attack_walk(pos, *f, K, s1)) record(*f, -s1);
    } else {
      record(*f, 0);
    }
  }
  ch.count = n;
  int end = n < 2 ? n : 2;
  ch.squares[end] = 0;
  ch.steps[end] = 0;
  return ch;
}

}  // namespace

Checkers attack_checkers(const Position& pos) {
  // Before an ordinary move of a legal position no man of the mover
  // attacked the other king, so after it only two can: the man that moved,
  // from its new square, and a slider whose line through the emptied
  // from-square now reaches the king. Castling, promotion and en passant
  // move or remove a second man, and a double check must list its two
  // checkers in the order of the scan: those take the scan.
  const Move m = pos.last_move;
  if (m == MOVE_NONE || (m & MOVE_KIND_MASK)) return checkers_by_scan(pos);
  const Square K = pos.piece_list[pos.side_to_move][0];
  const Square from = move_from_sq(m), to = move_to_sq(m);
  const int code = pos.cells[to];
  const int dt = K - to;
  Checkers ch;
  ch.count = 0;
  if ((delta_attackers(dt) & code) && attack_between_empty(pos, to, K)) {
    ch.squares[0] = to;
    ch.steps[0] = code & (BISHOP_FLAG | ROOK_FLAG) ? -delta_slider_step(dt) : 0;
    ch.count = 1;
  }
  const int s = delta_slider_step(K - from);
  const Square b = slider_behind(pos, K, from, s, pos.side_to_move ^ 1);
  // The man that moved along the line itself is the direct check above.
  if (b != SQUARE_NONE && b != to) {
    if (ch.count != 0) return checkers_by_scan(pos);
    ch.squares[0] = b;
    ch.steps[0] = -s;
    ch.count = 1;
  }
  ch.squares[ch.count] = 0;
  ch.steps[ch.count] = 0;
  return ch;
}

bool attack_is_pinned(const Position& pos, Colour c, Square sq) {
  Square K = pos.piece_list[c][0];
  return slider_behind_man(pos, K, sq, delta_slider_step(K - sq), c ^ 1) != SQUARE_NONE;
}

namespace {

// Castling, promotion and en passant move or remove a second man, so such a
// move is played and the king looked at. They are rare: kept out of line,
// the ordinary test below needs no stack frame for the undo record.
[[gnu::noinline]] bool special_move_gives_check(Position& pos, Move m) {
  const Colour us = pos.side_to_move;
  const Square K = pos.piece_list[us ^ 1][0];
  UndoRecord undo;
  board_make_move(pos, m, undo);
  const bool check = attack_is_attacked(pos, K, us);
  board_unmake_move(pos, m, undo);
  return check;
}

}  // namespace

bool move_gives_check(Position& pos, Move m) {
  if (m & MOVE_KIND_MASK) return special_move_gives_check(pos, m);
  Colour us = pos.side_to_move;
  Square K = pos.piece_list[us ^ 1][0];
  Square f = move_from_sq(m), t = move_to_sq(m);
  int p = pos.cells[f];
  int dt = K - t;
  // A direct check. A pawn's code meets the table only in its colour's pawn
  // flag (it attacks forward-diagonally only), and a pawn's, knight's or
  // king's difference has no square between, so one test serves every kind
  // of piece; a difference the table gives attackers for always has a step.
  if ((delta_attackers(dt) & p) && attack_between_empty(pos, t, K)) return true;
  // A discovered check: the mover leaves the line of one of our sliders.
  const int s = delta_slider_step(K - f);
  return slider_behind_man(pos, K, f, s, us) != SQUARE_NONE && delta_slider_step(dt) != s;
}

bool attack_is_mated(Position& pos) {
  Checkers ch = attack_checkers(pos);
  if (ch.count == 0) return false;
  MoveList unused;
  return !gen_evasions(unused, pos, ch, true, true);
}

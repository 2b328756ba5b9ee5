// Attack questions on the mailbox, answered with small tables indexed by the
// difference of two squares: which kinds of piece can attack across that
// difference (delta_attackers) and the unit step of the walk between them
// (delta_step, delta_slider_step). A walk succeeds when every square between
// the two is empty; EDGE cells stop it like any piece.
//
// On top of these: the attack test of a square, the checkers of the side to
// move, the pin test, the gives-check test of a move and the mate test, plus
// the king-zone offsets that only the evaluation's king attack reads.
//
// Where a question asks about every man of a colour at once (is this square
// attacked, which pieces reach it) it is answered from the sets the position
// keeps by kind instead: a knight's jumps and a slider's reach from the
// square met with the knights, diagonal and line movers of that colour. A
// walk over the piece list would test each man in turn and leave its loop
// after a number of rounds the processor cannot foresee.
#pragma once

#include "board/geometry.h"
#include "board/position.h"
#include "board/rays.h"
#include "board/reach.h"

extern int delta_slider_step_table[239];
extern int delta_step_table[239];
extern int delta_attackers_table[239];
extern int direction_movers_table[35];
// Per difference b - a of two squares on one line, the squares between them
// as bits j * step (0 < j < distance) of a 64-bit word, step being the line's
// step on the 8 x 8 board (1, 7, 8 or 9); shifted up by the lower square's
// 64-index it is the set of squares between them (both stand on the board, so
// no bit can wrap round a rank). 0 when the two are neighbours, a knight's
// jump apart or on no common line.
extern uint64_t between_pattern_table[239];
// The same per difference for two squares on one line; for two squares on
// no common line (a knight's jump apart included) the bits of both squares
// themselves. Met with the occupied squares when one of the two holds a man,
// it is empty exactly when the two share a line with nothing between: one
// test where a step test and a walk would take two branches.
extern uint64_t line_gate_pattern_table[239];

inline int delta_slider_step(int d) { return delta_slider_step_table[d + DELTA_OFFSET]; }
inline int delta_step(int d) { return delta_step_table[d + DELTA_OFFSET]; }
inline int delta_attackers(int d) { return delta_attackers_table[d + DELTA_OFFSET]; }
inline int direction_movers(int s) { return direction_movers_table[s + 17]; }

// Evaluation king-attack tables: attack class (knight 0, bishop 1, rook 2,
// queen 3, else -1) and, per class and difference K - S, up to two offsets o
// such that S + o is next to the king at K (0-terminated).
extern int piece_attack_class[256];
extern int king_zone_offsets_table[4][239][4];
inline const int* king_zone_offsets(int cls, int d) { return king_zone_offsets_table[cls][d + DELTA_OFFSET]; }

// The pieces that give check to the side to move. count is the true number;
// squares and steps record the first two (a game never has more), then 0.
struct Checkers {
  int count;
  int squares[3];
  int steps[3];
};

void attack_init();

// Does the walk from a towards b with step s reach b over empty squares only?
// (attack_between_empty asks only the second half, for two squares already
// known to be a step, a jump or a line apart.)
// Without a step there is no walk (the delta tables give 0 for squares on no
// common line); otherwise s is the step the delta tables give for b - a.
//
// A loop over the squares between would end after a number of steps the
// processor cannot foresee, and the mispredicted exit costs more than the
// reads: the squares between are one set instead, met with the occupied
// squares the position keeps.
// A table's pattern for the difference b - a, laid over the board at the
// lower of the two squares.
inline uint64_t attack_pattern_at(const uint64_t (&table)[239], Square a, Square b) {
  const Square low = a < b ? a : b;
  const int low64 = ((low >> 1) & 0x78) + (low & 15) - 36;  // rank * 8 + file on the 8 x 8 board
  return table[b - a + DELTA_OFFSET] << low64;
}

inline bool attack_between_empty(const Position& pos, Square a, Square b) {
  return (pos.occupied & attack_pattern_at(between_pattern_table, a, b)) == 0;
}
inline bool attack_walk(const Position& pos, Square a, Square b, int s) {
  return s != 0 && attack_between_empty(pos, a, b);
}

// Do a and b, one of which holds a man, stand on one line with only empty
// squares between? (Neighbours do.)
inline bool attack_line_open(const Position& pos, Square a, Square b) {
  return (pos.occupied & attack_pattern_at(line_gate_pattern_table, a, b)) == 0;
}

// The men of colour c.
inline uint64_t attack_colour_set(const Position& pos, Colour c) {
  return c == WHITE ? pos.white : pos.occupied ^ pos.white;
}
// Per square, the squares of its two diagonals and of its rank and file: a
// slider off these cannot reach it whatever stands between.
struct SliderLines {
  uint64_t diagonal[64];
  uint64_t straight[64];
};

constexpr SliderLines slider_lines_build() {
  SliderLines t{};
  for (int sq = 0; sq < 64; sq++) {
    t.diagonal[sq] = RAYS.mask[0][sq] | RAYS.mask[2][sq] | RAYS.mask[5][sq] | RAYS.mask[7][sq];
    t.straight[sq] = RAYS.mask[1][sq] | RAYS.mask[3][sq] | RAYS.mask[4][sq] | RAYS.mask[6][sq];
  }
  return t;
}

inline constexpr SliderLines SLIDER_LINES = slider_lines_build();

// The knights, bishops, rooks and queens of colour c that reach the square
// t64 (a 64-index) over empty squares, whatever stands on it. A slider's
// reach is worked out only when one of its kind and colour stands on one of
// the square's lines at all.
inline uint64_t attack_pieces_reaching(const Position& pos, Colour c, int t64) {
  const uint64_t mine = attack_colour_set(pos, c);
  const uint64_t diagonal = board_diagonal_movers(pos) & mine & SLIDER_LINES.diagonal[t64];
  const uint64_t straight = board_line_movers(pos) & mine & SLIDER_LINES.straight[t64];
  uint64_t found = reach_knight(t64) & board_knights(pos) & mine;
  if (diagonal) found |= reach_bishop(pos.occupied, t64) & diagonal;
  if (straight) found |= reach_rook(pos.occupied, t64) & straight;
  return found;
}
// The list slots of the pieces in set (all of one colour) as the bits of a
// mask: the slots are unique and below sixteen, so a scan of the mask from
// the bottom visits the pieces in the order of their list, the order the
// generators emit and the exchange uses equal attackers in.
inline unsigned attack_list_slots(const Position& pos, uint64_t set) {
  unsigned slots = 0;
  for (; set; set &= set - 1) slots |= 1u << pos.list_index[square_from_64[__builtin_ctzll(set)]];
  return slots;
}

bool attack_is_attacked(const Position& pos, Square sq, Colour c);
// After an ordinary move (Position::last_move) only the man that moved and
// the line through its from-square are examined: exact whenever the
// position before the move was legal, which every searched one is.
Checkers attack_checkers(const Position& pos);
bool attack_is_pinned(const Position& pos, Colour c, Square sq);
bool move_gives_check(Position& pos, Move m);
bool attack_is_mated(Position& pos);
inline bool attack_in_check(const Position& pos) {
  return attack_is_attacked(pos, board_king_square(pos, pos.side_to_move), pos.side_to_move ^ 1);
}

// Attack questions on the mailbox, answered with small tables indexed by the
// difference of two squares: which kinds of piece can attack across that
// difference (delta_attackers) and the unit step of the walk between them
// (delta_step, delta_slider_step). A walk succeeds when every square between
// the two is empty; EDGE cells stop it like any piece.
//
// On top of these: the attack test of a square, the checkers of the side to
// move, the pin test, the gives-check test of a move and the mate test, plus
// the king-zone offsets that only the evaluation's king attack reads.
#pragma once

#include "board/geometry.h"
#include "board/position.h"

extern int delta_slider_step_table[239];
extern int delta_step_table[239];
extern int delta_attackers_table[239];
extern int direction_movers_table[35];
// Per difference b - a of two squares on one line, the offsets from a of the
// squares between them for attack_walk: the k-th of six is the k-th square
// between, or the last one when there are fewer; keep is 0xFF when there is
// at least one square between and 0 otherwise (then the offsets are 0).
struct WalkOffsets {
  int8_t offset[6];
  uint8_t keep;
  uint8_t unused;
};
extern WalkOffsets walk_offsets_table[239];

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
// Without a step there is no walk (the delta tables give 0 for squares on no
// common line); otherwise s is the step the delta tables give for b - a.
//
// A loop over the squares between would end after a number of steps the
// processor cannot foresee, and the mispredicted exit costs more than the
// reads: the six reads a line can need are made from a table of offsets
// instead, with no branch on the distance.
inline bool attack_walk(const Position& pos, Square a, Square b, int s) {
  if (s == 0) return false;
  const WalkOffsets& w = walk_offsets_table[b - a + DELTA_OFFSET];
  const uint8_t* from = pos.cells + a;
  const unsigned seen = from[w.offset[0]] | from[w.offset[1]] | from[w.offset[2]] | from[w.offset[3]] |
                        from[w.offset[4]] | from[w.offset[5]];
  return (seen & w.keep) == 0;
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

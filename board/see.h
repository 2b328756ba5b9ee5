// Static exchange evaluation: the material balance of a move when both sides
// go on capturing on its to-square with their cheapest attackers, each side
// free to stop when going on would lose.
//
// Nothing is moved on the board. The attackers of both colours are collected
// once into two lists ordered by piece code, largest first, so the next
// attacker to use is always the last entry (pawns before knights before
// bishops, rooks, queens and the king). Because the board is not changed, a
// slider standing behind an attacker is blocked when the lists are built and
// joins only when the piece in front of it has been used (an x-ray), which
// also guarantees that no square enters a list twice.
#pragma once

#include "board/position.h"

// Per colour (white first): count, then up to 15 squares ordered by the
// code on the square, largest first.
struct SeeAttackers {
  int list[2][16];
};

// Expected gain of the move for the side that plays it; negative when the
// exchange loses material. Values are the exchange values of piece_value.
int see_move(Move m, const Position& pos);
// see_move(m, pos) >= threshold, often without gathering the mover's own
// attackers: a mover that a cheaper enemy man can take is already known to
// fall short of most thresholds.
bool see_at_least(Move m, const Position& pos, int threshold);
// Best gain colour c can secure by capturing next on target, where the piece
// now on it is worth value; 0 when c has no attacker left or prefers to stop.
int see_exchange(SeeAttackers& att, const Position& pos, Colour c, Square target, int value);
// Inserts sq keeping the list ordered by code; among equal codes the square
// inserted last is used first.
void see_insert_attacker(int* list, const Position& pos, Square sq);
// A slider of either colour on the far side of a, on the line from target
// through a, joins its colour's list.
void see_add_xray(SeeAttackers& att, const Position& pos, Square a, Square target);

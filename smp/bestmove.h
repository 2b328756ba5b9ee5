// The end of every search: the choice of the result to play and the UCI
// bestmove line.
//
// Normally the result of last_complete_depth is played. With several threads
// a deeper depth that some thread finished may hold a result at least as good
// (ties go deeper); it is played instead when its best move and expected
// reply are both legal (UseBetterDeeper). The line always names a legal move
// of the root position: a chosen result whose move is not legal (a record
// left empty by an early stop, say) gives way to the deepest shallower depth
// whose move is legal, and failing that to the first legal root move. A
// position without legal moves, or without exactly one king per side, gets
// the null move "0000". A ponder move is added only when it is legal after
// the best move.
#pragma once

#include "board/position.h"

// Status lines, choice of the depth, its info line, then the bestmove line.
void send_best_move();
// SearchBestAtDepth[depth]'s move is the first move of its pv and legal in
// root_position, and the pv's second move is legal after it.
bool best_and_ponder_legal(int depth);
// m is one of the legal moves of pos.
bool bestmove_is_legal(Position& pos, Move m);
// The depth whose result send_best_move plays, or -1 when no depth holds a
// legal move (after the UseBetterDeeper choice and the fallbacks).
int bestmove_choose_depth();

// The quiescence search: below the full-width search's horizon it plays out
// captures and promotions, quiet checks during its first plies where allowed,
// and every evasion when in check, until the position is quiet. Outside check
// the side to move may stand pat on the static evaluation; delta pruning at
// null-window nodes skips captures that cannot lift the score to alpha.
//
// Depth counts down from 0 (the call from the full-width search) and grows by
// one at every node in check, so a series of checks does not run out of
// plies; the thread's qs_check_limit says down to which depth quiet checks
// are generated. No transposition table, no killers, no history: the node
// bookkeeping, draw rules and mate-distance bounds are those of the
// full-width search.
#pragma once

#include "board/movegen.h"
#include "board/position.h"

int qsearch(Position& pos, int alpha, int beta, int depth, int height, ThreadId thread);

// Appends the quiet moves (no capture, no promotion) that give check:
// discovered checks, direct checks by pieces, pawn pushes that check, and
// castling moves whose rook checks. Not sorted.
void gen_quiet_checks(MoveList& list, Position& pos);
// Makes the castling move, appends it when the enemy king is then attacked,
// and unmakes it.
void add_castle_if_check(MoveList& list, Move m, Position& pos);
// Colour c has no pawns and its king sits in a corner with no neighbour cell
// it could step to (empty or enemy-held and not attacked by the enemy).
bool lone_king_cornered(const Position& pos, Colour c);
// Delta pruning's optimistic value of a capture or promotion: opt plus what
// it wins, or QS_DELTA_EXEMPT for the moves delta pruning never skips
// (promotion pushes, queen captures, captures of pawns on our first ranks).
// Checks are exempt too; the picker tests them last, as that is dearer (the
// node tests every move it makes anyway, for its child).
constexpr int QS_DELTA_EXEMPT = 2 * VALUE_INFINITE;
// No delta-pruning value has been worked out for the move.
constexpr int QS_DELTA_UNKNOWN = -4 * VALUE_INFINITE;
int qsearch_delta_gain(const Position& pos, Move m, int opt);

// Position evaluation: the static score of a position for the side to move.
//
// The evaluation keeps an opening and an endgame score from White's point of
// view and blends them by the game phase of the material record. The slow,
// rarely changing parts come from the thread's material and pawn caches;
// passed pawns and the king shelter are scored here; piece patterns, king
// attack and mobility come from their own modules, endgame draw knowledge
// lowers the win-chance multipliers that damp the final score.
//
// Two lazy exits return early when the score is so far outside the search
// window that the king-attack and mobility terms cannot bring it back: the
// search only needs to know on which side of the window the position lies.
//
// Each search thread keeps the scores of recently evaluated positions by
// their key, with the blends the lazy exits tested, so that a position met
// again is answered for any window exactly as a fresh evaluation would.
//
// The breakdown printed by the eval tool comes from the same code, compiled
// a second time with a trace record to fill; the search's version has no
// trace and no test for one.
#pragma once

#include "board/position.h"

struct EvalTerm {
  int op;
  int eg;
};

enum EvalTermId {
  TERM_TEMPO,
  TERM_MATERIAL,
  TERM_PST,
  TERM_PAWN_STRUCTURE,
  TERM_PASSED_PAWNS,
  TERM_PATTERNS,
  TERM_KING_SHELTER,
  TERM_KING_ATTACK,
  TERM_MOBILITY,
  TERM_COUNT
};

enum EvalExit {
  EVAL_EXIT_FULL,   // every term computed
  EVAL_EXIT_DRAWN,  // both sides cannot win: 0 before the positional terms
  EVAL_EXIT_LAZY1,  // before the king attack
  EVAL_EXIT_LAZY2,  // before mobility
};

// What each term added, for the eval tool and the tests.
struct EvalTrace {
  EvalTerm term[TERM_COUNT];     // contribution to op / eg, White's view
  EvalTerm side[TERM_COUNT][2];  // per colour, from that colour's view, before weights
                                 // (a penalty is negative); set for the per-colour terms
  bool has_side[TERM_COUNT];
  int op, eg;                    // the working sums when the blend was taken
  int phase;
  int mul_material[2];           // multipliers of the material record
  int mul_draws[2];              // after the endgame draw knowledge
  int mul_final[2];              // after halving for opposite-coloured bishops
  bool opposite_bishops;         // the halving applied
  int blended;                   // eval_interpolate(op, eg, phase), White's view
  int damped;                    // after the multipliers, White's view
  EvalExit exit;
  int score;                     // the result, side to move's view
};

constexpr int TEMPO_OPENING = 20;
constexpr int TEMPO_ENDGAME = 10;

inline int eval_interpolate(int op, int eg, int phase) { return (op * (256 - phase) + eg * phase) / 256; }

// The pawn and material weights from their options, then a zeroed pawn,
// material and score table for each of threads 0 .. thread_count - 1.
void eval_thread_caches_build();
// Every thread's score table released (the evaluation then computes every
// score), or back to empty records (after a weight change: a kept score
// would make a position's score depend on which positions came before).
void eval_score_tables_reset();
void eval_score_tables_clear();
// The piece-square table and the position weights from their options.
void eval_tables_build();

// Static score for the side to move; alpha and beta are the caller's window
// (a PV window when beta > alpha + 1), thread selects the caches.
int eval_position(Position& pos, int alpha, int beta, ThreadId thread);
// The same evaluation, filling trace as it goes; it never reads or fills
// the score table.
int eval_position_trace(Position& pos, int alpha, int beta, ThreadId thread, EvalTrace& trace);

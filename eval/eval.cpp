#include "eval/eval.h"

#include <cstring>

#include "board/geometry.h"
#include "eval/cache.h"
#include "eval/endgame.h"
#include "eval/king.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/weights.h"
#include "shell/resources.h"

namespace {

// Lazy-exit margins: how far king attack plus mobility (first exit) or
// mobility alone (second exit) can move the score in practice. A PV node
// needs an exact score more often, so its margins are wider.
constexpr int LAZY1_MARGIN_PV = 335, LAZY1_MARGIN = 295;
constexpr int LAZY2_MARGIN_PV = 175, LAZY2_MARGIN = 155;

inline int square_colour(Square x) { return (x ^ (x >> 4)) & 1; }

// The scores one evaluation reached, side to move's view: the blend at the
// first and second lazy exit (when the position allows lazy exits) and the
// final score, as far as the evaluation went.
struct EvalStages {
  int reached;  // 0 nothing, 1 the first exit's score, 2 the second's too, 3 the final score as well
  bool lazy;    // lazy exits apply to the position
  int lazy1 = 0, lazy2 = 0, full = 0;
};

// Records what a step added to op / eg; compiled away without a trace.
template <bool Trace>
struct Tracer {
  EvalTrace* t;
  int op0 = 0, eg0 = 0;
  void start(int op, int eg) {
    if (Trace) op0 = op, eg0 = eg;
  }
  void add(EvalTermId id, int op, int eg) {
    if (Trace) {
      t->term[id] = EvalTerm{op - op0, eg - eg0};
      op0 = op;
      eg0 = eg;
    }
  }
  void sides(EvalTermId id, const EvalTerm side[2]) {
    if (Trace) {
      t->side[id][WHITE] = side[WHITE];
      t->side[id][BLACK] = side[BLACK];
      t->has_side[id] = true;
    }
  }
};

// Inline into its two callers: the search's copy then keeps the stages in
// registers and the score table's probe and store around it cost no call.
template <bool Trace>
__attribute__((always_inline)) inline int evaluate(Position& pos, int alpha, int beta, ThreadId thread,
                                                   EvalTrace* trace, EvalStages& st) {
  Tracer<Trace> tr{trace};
  if (Trace) std::memset(static_cast<void*>(trace), 0, sizeof *trace);
  Colour us = pos.side_to_move;
  // A score that no window changes: lazy exits play no part.
  st.reached = 3;
  st.lazy = false;
  auto finish = [&](int score_white, EvalExit exit) {
    int score = us == WHITE ? score_white : -score_white;
    if (Trace) {
      trace->exit = exit;
      trace->score = score;
    }
    st.full = score;
    return score;
  };

  // Positions without one king a side cannot be scored; the search never
  // reaches them, but a faulty set-up must not read outside the lists.
  if (!pos.legal_kings) return finish(0, EVAL_EXIT_DRAWN);

  int op = us == WHITE ? TEMPO_OPENING : -TEMPO_OPENING;
  int eg = us == WHITE ? TEMPO_ENDGAME : -TEMPO_ENDGAME;
  tr.add(TERM_TEMPO, op, eg);

  MaterialInfo mat;
  material_probe(mat, pos, thread);
  op += mat.opening;
  eg += mat.endgame;
  tr.add(TERM_MATERIAL, op, eg);
  op += pos.psq_opening;
  eg += pos.psq_endgame;
  tr.add(TERM_PST, op, eg);
  int mul[2] = {mat.mul[WHITE], mat.mul[BLACK]};
  int phase = mat.phase;
  if (Trace) {
    trace->phase = phase;
    trace->mul_material[WHITE] = mul[WHITE];
    trace->mul_material[BLACK] = mul[BLACK];
  }

  PawnInfo pawns;
  pawn_probe(pawns, pos, thread);
  op += pawns.opening;
  eg += pawns.endgame;
  tr.add(TERM_PAWN_STRUCTURE, op, eg);

  eval_endgame_draws(pos, mat, pawns, mul);
  if (Trace) {
    trace->mul_draws[WHITE] = trace->mul_final[WHITE] = mul[WHITE];
    trace->mul_draws[BLACK] = trace->mul_final[BLACK] = mul[BLACK];
    trace->op = op;
    trace->eg = eg;
  }
  if (mul[WHITE] == 0 && mul[BLACK] == 0) return finish(0, EVAL_EXIT_DRAWN);

  // The per-colour parts of the terms are kept for the trace only.
  EvalTerm trace_side[2] = {{0, 0}, {0, 0}};
  EvalTerm* side = Trace ? trace_side : nullptr;
  // Most positions have no passed pawn, and then nothing to add.
  if (pawns.passed_files[WHITE] | pawns.passed_files[BLACK]) eval_passed_pawns(pos, pawns, op, eg, side);
  tr.add(TERM_PASSED_PAWNS, op, eg);
  tr.sides(TERM_PASSED_PAWNS, side);

  eval_patterns(pos, op, eg);
  tr.add(TERM_PATTERNS, op, eg);

  eval_king_shelters(pos, mat, op, side);
  tr.add(TERM_KING_SHELTER, op, eg);
  tr.sides(TERM_KING_SHELTER, side);

  // Lazy exits: far outside the window the remaining terms cannot matter.
  bool lazy = pos.piece_count[WHITE] > 3 && pos.piece_count[BLACK] > 3;
  bool pv = beta > alpha + 1;
  auto outside = [&](int margin, int& score) {
    int white = eval_interpolate(op, eg, phase);
    score = us == WHITE ? white : -white;
    if (Trace) {
      trace->op = op;
      trace->eg = eg;
      trace->blended = trace->damped = white;
    }
    return score - margin >= beta || score + margin <= alpha;
  };
  int lazy_score;
  st.lazy = lazy;
  if (lazy && outside(pv ? LAZY1_MARGIN_PV : LAZY1_MARGIN, lazy_score)) {
    st.reached = 1;
    st.lazy1 = lazy_score;
    if (Trace) {
      trace->exit = EVAL_EXIT_LAZY1;
      trace->score = lazy_score;
    }
    return lazy_score;
  }

  eval_king_attack(pos, mat, op, side);
  tr.add(TERM_KING_ATTACK, op, eg);
  tr.sides(TERM_KING_ATTACK, side);

  if (lazy) st.lazy1 = lazy_score;
  if (lazy && outside(pv ? LAZY2_MARGIN_PV : LAZY2_MARGIN, lazy_score)) {
    st.reached = 2;
    st.lazy2 = lazy_score;
    if (Trace) {
      trace->exit = EVAL_EXIT_LAZY2;
      trace->score = lazy_score;
    }
    return lazy_score;
  }

  if (lazy) st.lazy2 = lazy_score;

  if (pawn_holes)
    eval_mobility_holes(pos, mat, pawns, op, eg, side);
  else
    eval_mobility(pos, mat, pawns, op, eg, side);
  tr.add(TERM_MOBILITY, op, eg);
  tr.sides(TERM_MOBILITY, side);

  int score = eval_interpolate(op, eg, phase);
  if (Trace) {
    trace->op = op;
    trace->eg = eg;
    trace->blended = score;
  }

  // Bishops of opposite colours draw many endings a pawn or two up.
  if ((mat.flags & MAT_OPPOSITE_BISHOPS) &&
      square_colour(pos.piece_list[WHITE][1]) != square_colour(pos.piece_list[BLACK][1])) {
    mul[WHITE] /= 2;
    mul[BLACK] /= 2;
    if (Trace) trace->opposite_bishops = true;
  }
  if (Trace) {
    trace->mul_final[WHITE] = mul[WHITE];
    trace->mul_final[BLACK] = mul[BLACK];
  }
  if (mul[WHITE] < 16 && score > 0) score = score * mul[WHITE] / 16;
  if (mul[BLACK] < 16 && score < 0) score = score * mul[BLACK] / 16;
  if (Trace) trace->damped = score;
  return finish(score, EVAL_EXIT_FULL);
}

// The search scores the same position again and again: after a re-search,
// through a transposition, or at a node and again in its quiescence. Each
// thread keeps the scores of recent evaluations by the full position key.
// A score depends on the window only through the lazy exits, so a record
// holds the blend tested at each exit the evaluation passed and the final
// score if it got that far; for a new window the same tests are made on
// the stored blends, and the answer is the one the evaluation would give.
// When the record stops short of the exit the window needs, the position is
// evaluated again and the longer record replaces it.
struct ScoreRecord {
  HashKey key;
  int16_t lazy1, lazy2, full;
  uint8_t reached;  // as in EvalStages; 0 for a slot that answers nothing
  uint8_t lazy;
};
static_assert(sizeof(ScoreRecord) == 16);

constexpr int SCORE_CACHE_SIZE = 4096;
EvalCache<ScoreRecord> score_cache[MAX_THREADS];

// Do the three scores fit the record's 16 bits? (Scores the evaluation did
// not reach are 0.) One test: each moved up by 2^15 must stay below 2^16.
inline bool fit16(int a, int b, int c) {
  constexpr unsigned bias = 32768;
  return ((static_cast<unsigned>(a) + bias) | (static_cast<unsigned>(b) + bias) | (static_cast<unsigned>(c) + bias)) <
         65536;
}

// The evaluation's answer for the window from the record, if it holds it.
inline bool score_record_answer(const ScoreRecord& r, int alpha, int beta, int& score) {
  if (r.lazy) {
    bool pv = beta > alpha + 1;
    int margin1 = pv ? LAZY1_MARGIN_PV : LAZY1_MARGIN;
    if (r.lazy1 - margin1 >= beta || r.lazy1 + margin1 <= alpha) {
      score = r.lazy1;
      return true;
    }
    if (r.reached < 2) return false;
    int margin2 = pv ? LAZY2_MARGIN_PV : LAZY2_MARGIN;
    if (r.lazy2 - margin2 >= beta || r.lazy2 + margin2 <= alpha) {
      score = r.lazy2;
      return true;
    }
  }
  if (r.reached < 3) return false;
  score = r.full;
  return true;
}

}  // namespace

int eval_position(Position& pos, int alpha, int beta, ThreadId thread) {
  EvalStages st;
  EvalCache<ScoreRecord>& cache = score_cache[thread];
  if (cache.table == nullptr) return evaluate<false>(pos, alpha, beta, thread, nullptr, st);
  ScoreRecord& slot = cache.table[static_cast<uint32_t>(pos.key) & static_cast<uint32_t>(cache.mask)];
  int score;
  if (slot.key == pos.key && score_record_answer(slot, alpha, beta, score)) return score;
  score = evaluate<false>(pos, alpha, beta, thread, nullptr, st);
  // Scores out of the record's range (never seen in play) are not kept.
  if (!fit16(st.lazy1, st.lazy2, st.full)) st.reached = 0;
  slot.key = pos.key;
  slot.lazy1 = static_cast<int16_t>(st.lazy1);
  slot.lazy2 = static_cast<int16_t>(st.lazy2);
  slot.full = static_cast<int16_t>(st.full);
  slot.reached = static_cast<uint8_t>(st.reached);
  slot.lazy = st.lazy;
  return score;
}

int eval_position_trace(Position& pos, int alpha, int beta, ThreadId thread, EvalTrace& trace) {
  EvalStages st;
  return evaluate<true>(pos, alpha, beta, thread, &trace, st);
}

void eval_score_tables_reset() {
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_free(score_cache[t]);
}

void eval_score_tables_clear() {
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_clear(score_cache[t]);
}

void eval_thread_caches_build() {
  pawn_tables_reset();
  pawn_tables_alloc();
  material_tables_reset();
  material_tables_alloc();
  eval_score_tables_reset();
  for (ThreadId t = 0; t < thread_count && t < MAX_THREADS; t++) cache_alloc(score_cache[t], SCORE_CACHE_SIZE);
}

void eval_tables_build() {
  eval_init_pst();
  eval_init_tables();
}

/*
 * Serves the eval command in two modes that share one set-up for a single thread. Given a
 * position, it runs the traced evaluation once and prints the filled record as a table, followed
 * by the phase, the multipliers and the final score. Given --speed, it gathers positions from
 * random play-outs and times the search's own evaluation over them, first without pawn and
 * material tables and then with them. The set-up must come first, because both modes evaluate on
 * thread 0 with its weights and caches.
 */
#include "eval/eval_tool.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/weights.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/startup.h"

const char* const EVAL_SEED_FENS[EVAL_SEED_COUNT] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R w KQ - 3 9",
    "2r2rk1/pp3ppp/2n1p3/3p4/3P4/2P1PN2/P4PPP/2R2RK1 w - - 0 18",
    "8/5pk1/4p1p1/3n4/3P4/4B1P1/5PK1/8 w - - 0 40",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
};

namespace {

// Indexed by EvalTermId, so the order must follow that enum.
const char* const TERM_NAMES[TERM_COUNT] = {
    "Tempo", "Material", "Piece-square", "Pawn structure", "Passed pawns",
    "Patterns", "King shelter", "King attack", "Mobility",
};

const char* exit_text(EvalExit e) {
  switch (e) {
    case EVAL_EXIT_DRAWN: return "stopped early: neither side can win";
    case EVAL_EXIT_LAZY1: return "lazy exit before the king attack";
    case EVAL_EXIT_LAZY2: return "lazy exit before mobility";
    default: return "every term computed";
  }
}

// A small fixed-seed generator, so the set is the same on every run.
struct Rng {
  // Must never be 0: the shifts and xors would then yield 0 forever.
  uint64_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
};

// The order matters: the weights are read from the options, so the defaults come first, and the
// cache build allocates for threads below thread_count, so that is set before it.
void setup_one_thread() {
  startup_init_tables();
  option_init_defaults();
  thread_count = 1;
  eval_thread_caches_build();
  eval_tables_build();
}

double evals_per_second(std::vector<Position>& set, int passes) {
  auto start = std::chrono::steady_clock::now();
  long long sink = 0;
  for (int p = 0; p < passes; p++)
    for (Position& pos : set) sink += eval_position(pos, -VALUE_INFINITE, VALUE_INFINITE, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sink == 0x7fffffffffffLL) std::printf(" ");  // keeps the loop from being optimised away
  return seconds > 0 ? static_cast<double>(set.size()) * passes / seconds : 0;
}

int speed_main(int count) {
  // atoi gives 0 for text that is no number, so such input falls back to 1000 as well.
  if (count < 1) count = 1000;
  // Positions from random play-outs; the position record is large (it keeps
  // the key history), so the set stays modest.
  std::vector<Position> set;
  // Reserving up front spares copying the large records as the vector grows.
  set.reserve(count);
  Rng rng{0x2545F4914F6CDD1DULL};
  Position* pos = new Position;
  int seed = 0;
  while (static_cast<int>(set.size()) < count) {
    board_from_fen(*pos, EVAL_SEED_FENS[seed++ % EVAL_SEED_COUNT]);
    for (int ply = 0; ply < 120 && static_cast<int>(set.size()) < count; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      // Mate, stalemate or 100 on the fifty-move counter ends this play-out; the outer loop goes
      // on from the next seed.
      if (list.count == 0 || pos->fifty_count >= 100) break;
      UndoRecord undo;
      board_make_move(*pos, list.moves[rng.next() % list.count], undo);
      // Samples follow the move at ply 0, 3, 6 and so on, so the seeds themselves are not stored.
      // A full play-out of 120 plies gives 40 positions, and 1000 positions take at least 25
      // play-outs.
      if (ply % 3 == 0) set.push_back(*pos);
    }
  }
  delete pos;

  // Enough passes for about two million evaluations per measurement.
  const int passes = count < 2000000 ? 2000000 / count : 1;
  // Cold: no tables, so every material and pawn record is computed. The
  // score table stays off in both runs: with it every pass after the first
  // would time table look-ups instead of evaluations.
  eval_score_tables_reset();
  material_tables_reset();
  pawn_tables_reset();
  double cold = evals_per_second(set, passes);
  // Warm: tables filled by a first pass, then timed.
  pawn_tables_alloc();
  material_tables_alloc();
  evals_per_second(set, 1);
  double warm = evals_per_second(set, passes);
  std::printf("Positions: %d, passes: %d\n", count, passes);
  // Nanoseconds are the inverse of the rate: 5,000,000 evaluations/s print as 200.0 ns.
  std::printf("Cold caches: %.0f evaluations/s (%.1f ns each)\n", cold, 1e9 / cold);
  std::printf("Warm caches: %.0f evaluations/s (%.1f ns each)\n", warm, 1e9 / warm);
  return 0;
}

}  // namespace

int eval_print_breakdown(FILE* out, Position& pos) {
  EvalTrace t;
  int score = eval_position_trace(pos, -VALUE_INFINITE, VALUE_INFINITE, 0, t);
  char fen[128];
  board_to_fen(pos, fen, sizeof fen);
  std::fprintf(out, "Position: %s\n\n", fen);
  std::fprintf(out, "%-16s %13s %13s %13s\n", "Term", "White", "Black", "Total");
  std::fprintf(out, "%-16s %13s %13s %13s\n", "", "op / eg", "op / eg", "op / eg");
  for (int i = 0; i < TERM_COUNT; i++) {
    char white[32] = "", black[32] = "";
    // Terms without a per-colour split leave both columns blank instead of showing a misleading 0
    // / 0.
    if (t.has_side[i]) {
      std::snprintf(white, sizeof white, "%d / %d", t.side[i][WHITE].op, t.side[i][WHITE].eg);
      std::snprintf(black, sizeof black, "%d / %d", t.side[i][BLACK].op, t.side[i][BLACK].eg);
    }
    char total[32];
    std::snprintf(total, sizeof total, "%d / %d", t.term[i].op, t.term[i].eg);
    std::fprintf(out, "%-16s %13s %13s %13s\n", TERM_NAMES[i], white, black, total);
  }
  // The totals above add up to this sum, since each term records the change in op and eg since the
  // term before it.
  char sum[32];
  std::snprintf(sum, sizeof sum, "%d / %d", t.op, t.eg);
  std::fprintf(out, "%-16s %13s %13s %13s\n", "Sum", "", "", sum);
  std::fprintf(out, "\n(per-colour figures are each side's own, before the option weights;\n"
                    " totals are White's view after the weights)\n\n");
  std::fprintf(out, "Phase: %d of 256 (0 = all pieces on)\n", t.phase);
  std::fprintf(out, "Win-chance multipliers (White / Black, 16 = full): material %d / %d, draw rules %d / %d, "
                    "final %d / %d%s\n",
               t.mul_material[WHITE], t.mul_material[BLACK], t.mul_draws[WHITE], t.mul_draws[BLACK],
               t.mul_final[WHITE], t.mul_final[BLACK], t.opposite_bishops ? " (opposite bishops: halved)" : "");
  // After a drawn exit this and the damped score are still 0 from the cleared trace, whatever the
  // sum shows.
  std::fprintf(out, "Blended (White's view): %d\n", t.blended);
  std::fprintf(out, "Damped (White's view): %d\n", t.damped);
  std::fprintf(out, "Exit: %s\n", exit_text(t.exit));
  // Unlike the two lines before, this is the side to move's view: a damped 35 with Black to move
  // prints as -35.
  std::fprintf(out, "Evaluation: %d\n", score);
  return score;
}

int eval_tool_main(int argc, char** argv) {
  setup_one_thread();
  if (argc > 2 && std::strcmp(argv[2], "--speed") == 0) return speed_main(argc > 3 ? std::atoi(argv[3]) : 1000);
  std::string fen;
  // An unquoted FEN arrives as several arguments, so they are joined again with single spaces.
  for (int i = 2; i < argc; i++) {
    if (!fen.empty()) fen += ' ';
    fen += argv[i];
  }
  if (fen.empty()) fen = START_FEN;
  Position* pos = new Position;
  board_from_fen(*pos, fen.c_str());
  // Checked before printing, because the evaluation would answer such a position with a plain
  // drawn 0.
  if (!pos->legal_kings) {
    std::fprintf(stderr, "eval: the position needs one king a side, and the side to move must not give check\n");
    delete pos;
    return 1;
  }
  eval_print_breakdown(stdout, *pos);
  delete pos;
  return 0;
}

/*
 * Searches a built-in list of positions to one depth and reports the summed nodes, the time and
 * the speed. bench_run first fixes the options, thread count and tables, then loads each position
 * into the shared root_position, resets what the last search left, and calls search and
 * send_best_move directly, without the command loop. bench_main limits the depth, calls bench_run
 * and prints the summary.
 */
#include "smp/bench.h"

#include <cinttypes>
#include <cstdio>

#include "board/position.h"
#include "platform/clock.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/poll.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/uci.h"
#include "smp/bestmove.h"
#include "smp/driver.h"
#include "smp/report.h"
#include "smp/state.h"

// Openings, middlegames of every kind (open, closed, opposite castling,
// queenless, sharp tactics), endgames from pawn races to rook and queen
// endings, and short mates.
const char* const BENCH_POSITIONS[] = {
    // openings
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6",
    "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6",
    "rnbqk2r/ppp1bppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR w KQkq - 4 5",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 1 6",
    "rnbqk1nr/ppp2ppp/4p3/3p4/1b1PP3/2N5/PPP2PPP/R1BQKBNR w KQkq - 2 4",
    "rn1qkbnr/pp2pppp/2p5/3pPb2/3P4/8/PPP2PPP/RNBQKBNR w KQkq - 1 4",
    "rnbqkb1r/ppp2ppp/8/3np3/8/2N3P1/PP1PPP1P/R1BQKBNR w KQkq - 0 5",
    "r1bqk2r/pppp1ppp/2n2n2/8/1bBPP3/5N2/PP3PPP/RNBQK2R w KQkq - 1 7",
    "rnb1kbnr/ppp1pppp/8/q7/8/2N5/PPPP1PPP/R1BQKBNR w KQkq - 2 4",
    "rnbqkb1r/ppppp2p/5np1/5p2/3P4/6P1/PPP1PPBP/RNBQK1NR w KQkq - 0 4",
    // middlegames
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2QK2R w KQ - 3 9",
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 2 10",
    "r1b2rk1/2qnbppp/p2ppn2/1p6/3NPP2/2N1B3/PPPQB1PP/R4RK1 w - - 0 12",
    "r1bq1rk1/pp1nppbp/2pp1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8",
    "2kr1b1r/ppp2ppp/2n1bn2/4p1B1/4P3/2NP1N2/PPPQ1PPP/R3KB1R w KQ - 4 8",
    "2r2rk1/pp3ppp/2n1p3/3p4/3P4/2P1PN2/P4PPP/2R2RK1 w - - 0 18",
    "r2qk2r/ppp2ppp/2n1bn2/2bpp3/4P3/2PP1N2/PP1NBPPP/R1BQK2R w KQkq - 0 7",
    "r1b2rk1/pp3ppp/2n1pn2/2b5/2B5/2N1PN2/PP3PPP/R1B2RK1 w - - 0 11",
    "r1b1kbnr/pp3ppp/1qn1p3/2ppP3/3P4/2P2N2/PP3PPP/RNBQKB1R w KQkq - 3 6",
    "rnbq1rk1/pp3pbp/3p1np1/2pP4/4P3/2N5/PP2BPPP/R1BQK1NR w KQ - 1 8",
    "r1b1k2r/1pqnbppp/p2ppn2/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R b kq - 2 10",
    "3r2k1/1p3ppp/p1q1p3/8/2P5/1P3Q1P/P4PP1/3R2K1 w - - 0 25",
    "r1bq1rk1/pppn1ppp/4p3/3pP3/1b1P4/2NB1N2/PPP2PPP/R2QK2R w KQ - 3 8",
    "rnb1k2r/pp3ppp/4pn2/q1pp4/1bPP4/2N1PN2/PP1B1PPP/R2QKB1R w KQkq - 2 7",
    "r4rk1/pp1qbppp/2np1n2/2p1p3/2P1P3/2NP1NP1/PP3PBP/R2Q1RK1 w - - 0 11",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB1QBPPP/2R2RK1 w - - 4 12",
    // endgames
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "4k3/8/r7/3KP3/8/8/8/7R b - - 0 1",
    "8/8/2k5/8/8/3r4/8/K4Q2 w - - 0 1",
    "8/p7/8/8/8/8/7P/k6K w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/5pk1/4p1p1/3n4/3P4/4B1P1/5PK1/8 w - - 0 40",
    "8/5pk1/6p1/8/3R4/6P1/r4P1K/8 w - - 0 1",
    "8/8/1p1k4/1P6/2K5/8/4N3/8 w - - 0 1",
    "8/8/8/8/3k4/8/8/1NB1K3 w - - 0 1",
    "8/8/8/8/8/8/1kp5/4K2Q w - - 0 1",
    "6k1/8/8/8/2R5/8/4r3/3R2K1 w - - 0 1",
    "8/4kp2/6p1/3b4/3B4/6P1/5PK1/8 w - - 0 1",
    "8/8/3k4/8/3n4/8/3K4/4R3 w - - 0 1",
    // mates
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
};
// Follows the array by itself when a position is added or removed: with 8-byte pointers the
// present list gives 392 / 8 = 49.
const int BENCH_POSITION_COUNT = sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0];

BenchResult bench_run(int depth, const char* bitbase_path) {
  option_init_defaults();
  // Both counts are set by hand after the option defaults, so neither the "Number of Threads"
  // default nor the processors of the machine decide them here.
  cpu_count = 1;
  thread_count = 1;
  startup_init_tables();
  if (bitbase_path != nullptr) {
    // The load call takes no path, so the option has to be set before it.
    option_set("Bitbases Path", bitbase_path);
    resources_bitbases_load();
  }
  search_limits_clear();
  search_clear();
  board_from_fen(root_position, START_FEN);
  engine_init();
  // The bench never reads commands: its input may be a terminal, a closed
  // pipe or nothing at all, and none of that may change the search.
  search_poll_read_input(false);

  BenchResult result{0, 0};
  // The clock starts after the set-up, so building tables and loading bitbases are not timed; the
  // resets and the output inside the loop are.
  const uint64_t start = platform_time_ms();
  for (int i = 0; i < BENCH_POSITION_COUNT; i++) {
    std::printf("\nPosition %d/%d: %s\n", i + 1, BENCH_POSITION_COUNT, BENCH_POSITIONS[i]);
    board_from_fen(root_position, BENCH_POSITIONS[i]);
    // False even for the first entry, the ordinary start position, just as uci_position does for a
    // position given as a FEN.
    from_startpos = false;
    game_move_count = 0;
    // Every position starts from nothing: an empty table and fresh move
    // ordering, so the order of the list does not change any count.
    trans_clear();
    resources_ordering_reset();
    search_limits_clear();
    search_clear();
    // Set after search_limits_clear, which would otherwise wipe the limit; depth is the only limit
    // the bench asks for.
    search_limits.depth_limited = true;
    search_limits.depth_limit = depth;
    // No go command runs here, so the flag is raised and lowered by hand around the search. While
    // it is true, is_idle in the command loop is false.
    searching = true;
    search();
    for (int t = 0; t < thread_count; t++) search_time_update(t);
    searching = false;
    // Checks its moves against root_position, so it must run before the next round loads another
    // position.
    send_best_move();
    result.nodes += search_nodes_total();
  }
  result.time_ms = platform_time_ms() - start;
  // Undoes the switch made before the loop, so that a later search in the same process reads
  // commands again.
  search_poll_read_input(true);
  return result;
}

int bench_main(int depth, const char* bitbase_path) {
  if (depth < 1) depth = 1;
  // Depth indexes SearchBestAtDepth, where best_and_ponder_legal accepts only 0 to MAX_DEPTH - 1;
  // larger requests are cut to that last index.
  if (depth > MAX_DEPTH - 1) depth = MAX_DEPTH - 1;
  BenchResult r = bench_run(depth, bitbase_path);
  // Only the divisor is raised to 1, against a division by zero when the run takes under a
  // millisecond; the printed total keeps the measured time.
  uint64_t time_ms = r.time_ms > 0 ? r.time_ms : 1;
  std::printf("\n===========================\n");
  std::printf("Total time (ms) : %" PRIu64 "\n", r.time_ms);
  std::printf("Nodes searched  : %" PRIu64 "\n", r.nodes);
  // Multiplies before dividing because the division drops fractions: 1500 nodes in 2000 ms give
  // 1500000 / 2000 = 750, while 1500 / 2000 first would give 0.
  std::printf("Nodes/second    : %" PRIu64 "\n", r.nodes * 1000 / time_ms);
  return 0;
}

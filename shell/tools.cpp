/*
 * Picks a command-line tool from argv[1] and runs it to the end, returning its exit status. Perft
 * is done here: it builds the tables, sets up a position, plays each legal root move in turn and
 * adds up the leaves below it. Bench and eval hand over to their own mains.
 */
#include "shell/tools.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "eval/eval_tool.h"
#include "platform/clock.h"
#include "shell/startup.h"
#include "smp/bench.h"

namespace {

// Joins argv[from..] with blanks: a FEN given unquoted arrives as six words.
std::string join_args(int argc, char** argv, int from) {
  std::string s;
  for (int i = from; i < argc; i++) {
    if (!s.empty()) s += ' ';
    s += argv[i];
  }
  return s;
}

// Large, so that it lives outside the stack of the tool.
Position tool_position;

int perft_main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tarnwhistle perft DEPTH [FEN]\n");
    return 1;
  }
  int depth = std::atoi(argv[2]);
  std::string fen = argc > 3 ? join_args(argc, argv, 3) : std::string(START_FEN);
  startup_init_tables();
  Position& pos = tool_position;
  board_from_fen(pos, fen.c_str());
  uint64_t start = platform_time_ms();
  uint64_t total = 0;
  MoveList list;
  list.count = 0;
  // Depth 0 counts the position itself and has no root moves to divide by.
  if (depth > 0) gen_legal(list, pos);
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    board_make_move(pos, list.moves[i], undo);
    // At depth 1 a root move is itself a leaf and counts 1 without a perft call: the start
    // position gives 20 lines of 1 and a total of 20.
    uint64_t n = depth > 1 ? perft(pos, depth - 1) : 1;
    board_unmake_move(pos, list.moves[i], undo);
    total += n;
    char text[8];
    move_to_text(list.moves[i], text, sizeof text);
    std::printf("%s: %" PRIu64 "\n", text, n);
  }
  if (depth <= 0) total = 1;
  uint64_t elapsed = platform_time_ms() - start;
  std::printf("\nNodes searched: %" PRIu64 "\nTime (ms): %" PRIu64 "\n", total, elapsed);
  return 0;
}

}  // namespace

// Needs argc of at least 2, since argv[1] is read without a test.
int tools_main(int argc, char** argv) {
  if (std::strcmp(argv[1], "perft") == 0) return perft_main(argc, argv);
  if (std::strcmp(argv[1], "eval") == 0) return eval_tool_main(argc, argv);
  // A depth that is not a number becomes 0 through atoi, and bench_main raises it to 1.
  if (std::strcmp(argv[1], "bench") == 0)
    return bench_main(argc > 2 ? std::atoi(argv[2]) : BENCH_DEFAULT_DEPTH, argc > 3 ? argv[3] : nullptr);
  std::fprintf(stderr,
               "usage: tarnwhistle [perft DEPTH [FEN] | bench [DEPTH [BITBASES_PATH]] | eval [FEN | --speed [COUNT]]]\n");
  return 1;
}

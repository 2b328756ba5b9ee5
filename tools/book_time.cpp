// Measures the time of one book probe (book_move) on a book file: positions
// taken along random walks through the book itself, probed again and again,
// plus positions the book does not hold (one binary search, no records).
//
//   ./build/tw_book_time [BOOK] [PROBES]
//
// BOOK defaults to Debian's gnuchess-book, PROBES to 100000.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "book/book.h"
#include "shell/options.h"
#include "shell/startup.h"

namespace {

double probe_microseconds(std::vector<Position>& positions, int probes, int* found) {
  auto start = std::chrono::steady_clock::now();
  *found = 0;
  for (int i = 0; i < probes; i++)
    if (book_move(positions[i % positions.size()]) != MOVE_NONE) ++*found;
  std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
  return took.count() / probes;
}

}  // namespace

int main(int argc, char** argv) {
  const char* book = argc > 1 ? argv[1] : "/usr/share/games/gnuchess/book.bin";
  int probes = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (probes < 1) probes = 1;
  startup_init_tables();
  option_init_defaults();
  option_set("OwnBook", "true");
  option_set("BookFile", book);
  book_close();
  if (book_file == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", book);
    return 1;
  }
  std::srand(1);

  // In-book positions: 200 walks of up to 12 book moves; out-of-book ones:
  // the last position of each walk after one more legal move not from the book.
  std::vector<Position> in_book, out_of_book;
  Position start;
  board_from_fen(start, START_FEN);
  for (int walk = 0; walk < 200; walk++) {
    Position pos = start;
    for (int ply = 0; ply < 12; ply++) {
      Move m = book_move(pos);
      if (m == MOVE_NONE) break;
      in_book.push_back(pos);
      UndoRecord undo;
      board_make_move(pos, m, undo);
    }
    MoveList list;
    gen_legal(list, pos);
    for (int k = list.count - 1; k >= 0; k--) {
      Position next = pos;
      UndoRecord undo;
      board_make_move(next, list.moves[k], undo);
      if (book_find_first(next.key) >= book_entry_count) {
        out_of_book.push_back(next);
        break;
      }
    }
  }
  int found = 0;
  std::printf("book %s: %d records\n", book, book_entry_count);
  double in_us = probe_microseconds(in_book, probes, &found);
  std::printf("in book:     %zu positions, %d probes, %.2f us per probe (%d moves found)\n", in_book.size(),
              probes, in_us, found);
  double out_us = probe_microseconds(out_of_book, probes, &found);
  std::printf("out of book: %zu positions, %d probes, %.2f us per probe (%d moves found)\n", out_of_book.size(),
              probes, out_us, found);
  return 0;
}

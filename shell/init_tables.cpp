// The static tables, built once in a fixed order: the square and piece tables
// come first because the move-ordering tables are sized from them, then the
// rest of the board tables (ranks, values, distances, attacks, castle keys),
// the empty transposition table and the closed book, then the evaluation
// constants and a default piece-square table.
#include "board/geometry.h"
#include "book/book.h"
#include "eval/weights.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/startup.h"

void startup_init_tables() {
  board_init_tables_first();
  sort_reset_tables();
  board_init_tables_rest();
  trans_init();
  book_init();
  eval_init_static_tables();
}

#include "book/book.h"

Move book_move(Position& pos) {
  (void)pos;
  return MOVE_NONE;
}

// The opening book. Until a book file reader exists the engine has no book:
// book_move finds nothing, and the search always runs.
#pragma once

#include "board/position.h"

// The book's move for pos, or MOVE_NONE when the book has none (or no book
// is open). A returned move is always a legal move of pos.
Move book_move(Position& pos);

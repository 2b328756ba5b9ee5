// The opening book: a file of 16-byte records, sorted by the 64-bit position
// key in ascending unsigned order, records of one position next to each
// other, all numbers big-endian:
//
//   bytes 0-7    key     the position key (the board's own key is this standard)
//   bytes 8-9    move    to-square in bits 0-5, from-square in bits 6-11
//                        (a1 = 0 .. h8 = 63); any higher bit makes the move
//                        unusable here, so book promotions are never played
//   bytes 10-11  weight  relative weight of the move among its position's
//   bytes 12-15  two learn fields, read and not used
//
// This is the layout of Debian's gnuchess-book (book.bin). Castling there is
// written as the king taking its own rook, which is not a move of this
// engine; such a record is simply not played and the engine searches.
//
// The book is never loaded: a probe is a binary search over the open file
// (about log2(records) seeks and 16-byte reads) plus one read per record of
// the position, so a book of any size costs no memory and no start-up time.
// A chosen move is returned only when it is a legal move of the position, so
// a corrupt record or a key collision can never put a wrong move on the
// board: the engine searches instead.
//
// Only the main thread touches the book: the probe runs before the helper
// threads are woken, and the book is reopened only while no search runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

struct BookEntry {
  HashKey key;
  uint16_t move;
  uint16_t weight;
  uint16_t learn1;
  uint16_t learn2;
};

extern std::FILE* book_file;       // the open book, or nullptr
extern int32_t book_entry_count;   // whole records in it (a shorter tail is ignored)
extern int book_max_moves;         // plies of a game that may come from the book

// Start-up state: no book open, no records.
void book_init();
// Closes the book, opens "BookFile" again when "OwnBook" is on, and re-reads
// "Max Book Moves". Run by engine_init and after setoption of those options.
void book_close();
// Opens a file and counts its records. A file that cannot be opened, or that
// is not a plain file, leaves no book open and is not reported.
void book_open(const char* name);
// n bytes (2 or 8) as a big-endian number. A byte that cannot be read is
// reported and counts as all ones, with every bit read before it.
uint64_t read_integer(std::FILE* file, int n);
// Record index of the open book.
void read_entry(BookEntry& entry, int32_t index);
// Index of the first record with key, or book_entry_count when there is none.
int32_t book_find_first(HashKey key);
// A uniform integer 0 .. n - 1 (0 for n <= 0) from the C library generator.
int32_t book_random(int32_t n);
// Whether a search at this ply of the game (plies played since the start or
// set-up position) may take its move from the book.
bool book_ply_allowed(int ply);
// The book's move for pos as the engine's full move code (castling, en
// passant kinds included), or MOVE_NONE when the book has nothing usable.
Move book_move(Position& pos);

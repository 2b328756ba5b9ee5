// The position record: the one board representation of the engine.
//
// It is a flat record without pointers, so a search thread takes its own copy
// by plain assignment. Besides the mailbox cells it keeps per-colour piece
// lists (king first, then queens, rooks, bishops, knights) and pawn lists,
// with list_index mapping a square back to its list slot so that make/unmake
// update the lists in constant time; piece counts; per-file rank masks of the
// pawns (bit = relative rank) that the pawn evaluation reads; the incremental
// piece-square sums; the three hash keys; and the stack of earlier keys used
// to detect repetitions. Cells and list slots are single bytes, so the whole
// mailbox fills four cache lines instead of sixteen.
//
// board_from_fen never refuses a text: faults are reported on the error
// stream and the best position that can be built is kept. Whatever the text
// says, nothing is written outside the record: surplus men are dropped, a
// half-move clock is capped so the key stack keeps room for the game.
#pragma once

#include "board/types.h"

struct Position {
  uint8_t cells[256];     // piece codes, EMPTY or EDGE
  int8_t list_index[256];  // list slot of the man on a square, -1 on empty cells
  int piece_list[2][32];
  int piece_count[2];
  int pawn_list[2][16];
  int pawn_count[2];
  int piece_total;
  int type_count[12];
  int pawn_files[2][16];
  int key_count;
  // From side_to_move to kind_sets: the state that make saves and unmake puts
  // back as one block (128 bytes, a few vector moves each way instead of a
  // dozen field copies). A field unmake restores from the record belongs
  // inside it, one that unmake recomputes outside.
  int side_to_move;
  int castle_flags;
  int ep_square;
  int fifty_count;
  int capture_square;
  int moved_piece;
  // The move that led here, or MOVE_NONE where it is not known (a set-up
  // position, after a null move). After an ordinary move of a legal
  // position the only men that can give check are the one that moved and a
  // slider behind its from-square, so the checkers are found from it alone.
  Move last_move;
  int psq_opening;
  int psq_endgame;
  HashKey key;
  HashKey pawn_key;
  HashKey material_key;
  // The occupied squares, White's men among them and the pawns of both
  // colours, as 64-bit sets (bit = 64-index, a1 = 0). Make keeps them with
  // the cells; the generators and the evaluation read their rays and
  // targets from them instead of the cells.
  uint64_t occupied;
  uint64_t white;
  uint64_t pawns;
  // The pieces of both colours by kind (White's are those in white):
  // knights, bishops, rooks, queens and kings, at piece_kind - 1. Make
  // flips the bits of one of them per man it moves; an attack question asks
  // whether such a man stands where a step or a ray from a square meets one,
  // without reading a cell.
  uint64_t kind_sets[5];
  // False when the position lacks exactly one king per side, or when the side
  // to move could take the other king at once (it gives check, or the kings
  // stand side by side); such a position must not be searched.
  bool legal_kings;
  HashKey key_history[KEY_HISTORY_SIZE];
};

constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Most men a list may hold; the FEN reader drops men beyond these.
constexpr int PIECE_LIST_MAX = 16;  // king included
constexpr int PAWN_LIST_MAX = 8;
// The half-move clock of a set-up position is capped here so that the key
// stack always keeps room for a long game after it.
constexpr int FIFTY_COUNT_SETUP_MAX = 1024;

void board_from_fen(Position& pos, const char* fen);
// Builds lists, counts, sums and keys from cells and the four state fields,
// and checks the result. Returns false when the position is illegal.
bool board_init_list(Position& pos);
// Writes the position as FEN text (buffer of at least 100 bytes).
void board_to_fen(const Position& pos, char* out, int size);

inline int board_king_square(const Position& pos, Colour c) { return pos.piece_list[c][0]; }

inline uint64_t board_knights(const Position& pos) { return pos.kind_sets[KIND_KNIGHT - 1]; }
inline uint64_t board_kings(const Position& pos) { return pos.kind_sets[KIND_KING - 1]; }
// The men that move along diagonals (bishops and queens) and those that move
// along ranks and files (rooks and queens).
inline uint64_t board_diagonal_movers(const Position& pos) {
  return pos.kind_sets[KIND_BISHOP - 1] | pos.kind_sets[KIND_QUEEN - 1];
}
inline uint64_t board_line_movers(const Position& pos) {
  return pos.kind_sets[KIND_ROOK - 1] | pos.kind_sets[KIND_QUEEN - 1];
}

/*
 * Converts between FEN text and the position record. The FEN readers pass one cursor from field to
 * field and fill only the cells and state fields; board_init_list then rebuilds what follows from
 * those. The order matters: the en-passant reader needs the cells and the side to move, and the
 * sets, sums and keys need the men that survive the list limits. A caller that fills the cells
 * itself can start at board_init_list.
 */
#include "board/position.h"

#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/geometry.h"
#include "board/hash.h"
#include "eval/weights.h"
#include "shell/output.h"

namespace {

// Reads the FEN text one character at a time; never moves past its end.
struct FenReader {
  const char* text;
  int pos = 0;
  char peek() const { return text[pos]; }
  void advance() {
    if (text[pos] != '\0') pos++;
  }
  bool at_end() const { return text[pos] == '\0'; }
};

void fen_fault(int at) { print_error("board_from_fen(): bad FEN (pos=%d)\n", at); }

// Expects a separator character at the reader; reports and consumes whatever
// stands there instead.
void fen_expect(FenReader& r, char expected) {
  if (r.peek() != expected) fen_fault(r.pos);
  r.advance();
}

// The terminator is excluded by hand because strchr finds it too and would give an index past the
// last letter.
int letter_index(char c) {
  const char* p = std::strchr(PIECE_LETTERS, c);
  return (c != '\0' && p != nullptr) ? static_cast<int>(p - PIECE_LETTERS) : -1;
}

// A bad character is reported and counts as one empty square, so later files keep their places.
// False means the text ended too early; the men read so far stay.
bool read_board(Position& pos, FenReader& r) {
  for (int rank = RANK_8; rank >= RANK_1; rank--) {
    int file = FILE_A;
    while (file <= FILE_H) {
      if (r.at_end()) {
        fen_fault(r.pos);
        return false;
      }
      char c = r.peek();
      if (c >= '1' && c <= '8') {
        int n = c - '0';
        // A digit that overruns the rank is cut: files run from 4 to 11, so a 5 at file 10 gives
        // 15 > 12 and n becomes 2.
        if (file + n > FILE_H + 1) {
          fen_fault(r.pos);
          n = FILE_H + 1 - file;
        }
        file += n;
      } else if (int i = letter_index(c); i >= 0) {
        pos.cells[square_make(file, rank)] = PIECE_FROM_LETTER[i];
        file++;
      } else {
        fen_fault(r.pos);
        file++;
      }
      r.advance();
    }
    if (r.at_end()) {
      fen_fault(r.pos);
      return false;
    }
    fen_expect(r, rank != RANK_1 ? '/' : ' ');
  }
  return true;
}

bool castle_pieces_in_place(const Position& pos, Square king_sq, Piece king, Square rook_sq, Piece rook) {
  return pos.cells[king_sq] == king && pos.cells[rook_sq] == rook;
}

// Takes the letters only in the order KQkq: after Q, next_allowed is 2, so a K (index 0) is
// reported and skipped. A right without its king or rook at home is dropped silently.
void read_castling(Position& pos, FenReader& r) {
  if (r.peek() == '-') {
    r.advance();
  } else {
    static const char order[] = "KQkq";
    int next_allowed = 0;
    // The end is tested first because strchr would match the terminator, which advance cannot
    // pass, and the loop would not finish.
    while (!r.at_end() && std::strchr(order, r.peek()) != nullptr) {
      int idx = static_cast<int>(std::strchr(order, r.peek()) - order);
      if (idx < next_allowed) {
        fen_fault(r.pos);
      } else {
        next_allowed = idx + 1;
        bool ok = false;
        switch (idx) {
          case 0: ok = castle_pieces_in_place(pos, SQUARE_E1, WHITE_KING, SQUARE_H1, WHITE_ROOK); break;
          case 1: ok = castle_pieces_in_place(pos, SQUARE_E1, WHITE_KING, SQUARE_A1, WHITE_ROOK); break;
          case 2: ok = castle_pieces_in_place(pos, SQUARE_E8, BLACK_KING, SQUARE_H8, BLACK_ROOK); break;
          default: ok = castle_pieces_in_place(pos, SQUARE_E8, BLACK_KING, SQUARE_A8, BLACK_ROOK); break;
        }
        if (ok) pos.castle_flags |= 1 << idx;
      }
      r.advance();
    }
  }
  fen_expect(r, ' ');
}

// The square of a pawn that has just made a double step can be taken en
// passant only when it is empty, the pawn stands behind it, and a pawn of the
// side to move stands beside that pawn.
bool en_passant_applies(const Position& pos, Square target) {
  Colour us = pos.side_to_move;
  // Flipping bit 16 moves one rank toward the pawn that made the double step: rank 6 becomes 5,
  // and rank 3 becomes 4.
  Square victim = target ^ 16;
  if (square_relative_rank(target, us) != RANK_6) return false;
  if (pos.cells[target] != EMPTY || pos.cells[victim] != PAWN_OF[us ^ 1]) return false;
  // Beside the a and h files the neighbouring cell holds EDGE, so it matches no pawn.
  return pos.cells[victim - 1] == PAWN_OF[us] || pos.cells[victim + 1] == PAWN_OF[us];
}

// The en-passant square may come from any caller, so it must prove to be on the board before it
// serves as an index.
void keep_applicable_rights(Position& pos) {
  if (pos.ep_square != SQUARE_NONE && (!square_is_on_board(pos.ep_square) || !en_passant_applies(pos, pos.ep_square)))
    pos.ep_square = SQUARE_NONE;
  int rights = pos.castle_flags;
  if (pos.cells[SQUARE_E1] != WHITE_KING) rights &= ~(CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN);
  if (pos.cells[SQUARE_H1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_KING;
  if (pos.cells[SQUARE_A1] != WHITE_ROOK) rights &= ~CASTLE_WHITE_QUEEN;
  if (pos.cells[SQUARE_E8] != BLACK_KING) rights &= ~(CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  if (pos.cells[SQUARE_H8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_KING;
  if (pos.cells[SQUARE_A8] != BLACK_ROOK) rights &= ~CASTLE_BLACK_QUEEN;
  pos.castle_flags = rights;
}

// Needs the side to move already set. Both characters are consumed even when one is wrong, which
// leaves the reader at the space before the half-move clock.
void read_en_passant(Position& pos, FenReader& r) {
  if (r.peek() == '-') {
    r.advance();
    return;
  }
  if (r.at_end()) return;
  char letter = r.peek();
  bool ok = letter >= 'a' && letter <= 'h';
  if (!ok) fen_fault(r.pos);
  r.advance();
  char digit = r.peek();
  char wanted = pos.side_to_move == WHITE ? '6' : '3';
  if (digit != wanted) {
    fen_fault(r.pos);
    ok = false;
  }
  r.advance();
  if (!ok) return;
  // The offsets give the 4-based file and rank: e3 becomes 101 - 93 = 8 and 51 - 45 = 6.
  Square target = square_make(letter - 93, digit - 45);
  if (en_passant_applies(pos, target)) pos.ep_square = target;
}

void read_half_move_clock(Position& pos, FenReader& r) {
  if (r.peek() != ' ') return;
  r.advance();
  if (r.peek() < '0' || r.peek() > '9') return;
  long n = 0;
  while (r.peek() >= '0' && r.peek() <= '9') {
    // Keeps n from overflowing while the remaining digits are still consumed: 123456789 is held as
    // 1234567, then capped below.
    if (n < 1000000) n = n * 10 + (r.peek() - '0');
    r.advance();
  }
  if (n > FIFTY_COUNT_SETUP_MAX) {
    print_error("board_from_fen(): half-move clock %ld capped at %d\n", n, FIFTY_COUNT_SETUP_MAX);
    n = FIFTY_COUNT_SETUP_MAX;
  }
  pos.fifty_count = static_cast<int>(n);
}

void illegal_position() { print_error("board_init_list(): illegal position\n"); }

bool is_piece_code(int code) { return code >= 0 && code < 256 && piece_to_12[code] >= 0; }

}  // namespace

void board_from_fen(Position& pos, const char* fen) {
  for (int sq = 0; sq < 256; sq++) pos.cells[sq] = square_is_on_board(sq) ? EMPTY : EDGE;
  pos.side_to_move = -1;
  pos.castle_flags = 0;
  pos.ep_square = SQUARE_NONE;
  pos.fifty_count = 0;

  FenReader r{fen != nullptr ? fen : ""};
  if (read_board(pos, r)) {
    char c = r.peek();
    if (c == 'w') {
      pos.side_to_move = WHITE;
    } else if (c == 'b') {
      pos.side_to_move = BLACK;
    } else {
      fen_fault(r.pos);
    }
    if (!r.at_end()) {
      r.advance();
      fen_expect(r, ' ');
    }
    // Every table is indexed by the side to move: without a readable side
    // field White moves.
    if (pos.side_to_move < 0) pos.side_to_move = WHITE;
    if (!r.at_end()) read_castling(pos, r);
    if (!r.at_end()) read_en_passant(pos, r);
    read_half_move_clock(pos, r);
  }
  // Still -1 when the board text ended early; board_init_list would mask that to 1, which is
  // Black.
  if (pos.side_to_move < 0) pos.side_to_move = WHITE;
  board_init_list(pos);
}

// The passes depend on their order: clean the cells, build the lists, settle the rights, derive
// sets, sums and keys, then test the king. A fault makes the result false, but the remaining
// passes still run.
bool board_init_list(Position& pos) {
  bool ok = true;
  for (int sq = 0; sq < 256; sq++) pos.list_index[sq] = -1;
  pos.piece_total = 0;
  for (int i = 0; i < 12; i++) pos.type_count[i] = 0;
  pos.side_to_move &= 1;
  pos.castle_flags &= 15;
  if (pos.fifty_count < 0) pos.fifty_count = 0;
  if (pos.fifty_count > FIFTY_COUNT_SETUP_MAX) pos.fifty_count = FIFTY_COUNT_SETUP_MAX;
  bool kings_ok = true;

  // Unknown codes go first, since the passes below index type_count through piece_to_12, where a
  // negative entry would fall outside the array.
  for (int i = 0; i < 64; i++) {
    Square sq = square_from_64[i];
    if (pos.cells[sq] != EMPTY && !is_piece_code(pos.cells[sq])) {
      illegal_position();
      ok = false;
      pos.cells[sq] = EMPTY;
    }
  }

  for (Colour c = WHITE; c <= BLACK; c++) {
    int* list = pos.piece_list[c];
    int n = 0;
    for (int i = 0; i < 64; i++) {
      Square sq = square_from_64[i];
      Piece p = pos.cells[sq];
      if (p == EMPTY || !piece_is_colour(p, c) || piece_is_pawn(p)) continue;
      if (n >= PIECE_LIST_MAX) {
        // The lists have room for sixteen pieces a side; a surplus piece
        // cannot be tracked, so it leaves the board.
        illegal_position();
        ok = false;
        pos.cells[sq] = EMPTY;
        continue;
      }
      pos.list_index[sq] = n;
      list[n++] = sq;
      pos.piece_total++;
      pos.type_count[piece_to_12[p]]++;
    }
    if (pos.type_count[INDEX_WK + c] != 1) {
      illegal_position();
      ok = false;
      kings_ok = false;
    }
    // Zero ends the list for loops that run until *s is 0. No man can stand there: a1, at file 4
    // and rank 4, is square 68.
    list[n] = 0;
    pos.piece_count[c] = n;
    // Stable insertion sort by kind, descending: king, queens, rooks,
    // bishops, knights, each kind in board scan order.
    for (int i = 1; i < n; i++) {
      int sq = list[i];
      int kind = piece_kind[pos.cells[sq]];
      int j = i;
      // The strict comparison leaves equal kinds in order: rook, king, rook (3, 5, 3) becomes 5,
      // 3, 3, with the king in slot 0.
      while (j > 0 && piece_kind[pos.cells[list[j - 1]]] < kind) {
        list[j] = list[j - 1];
        j--;
      }
      list[j] = sq;
    }
    // The sort moved men between slots, so the indexes set during the scan are written again.
    for (int i = 0; i < n; i++) pos.list_index[list[i]] = i;

    for (int f = 0; f < 16; f++) pos.pawn_files[c][f] = 0;
    int* pawns = pos.pawn_list[c];
    int np = 0;
    for (int i = 0; i < 64; i++) {
      Square sq = square_from_64[i];
      if (pos.cells[sq] != PAWN_OF[c]) continue;
      // Pieces and pawns together may not exceed sixteen: a side with 10 pieces keeps at most 6
      // pawns.
      if (np >= PAWN_LIST_MAX || n + np >= 16) {
        illegal_position();
        ok = false;
        pos.cells[sq] = EMPTY;
        continue;
      }
      if (square_is_promotion[sq]) {
        illegal_position();
        ok = false;
      }
      pos.list_index[sq] = np;
      pawns[np++] = sq;
      pos.piece_total++;
      pos.type_count[piece_to_12[PAWN_OF[c]]]++;
      // The masks start at zero and no two pawns share a square, so XOR sets one new bit per pawn.
      pos.pawn_files[c][square_file(sq)] ^= rank_bit_eq[square_rank(sq) ^ RANK_MIRROR[c]];
    }
    pawns[np] = 0;
    pos.pawn_count[c] = np;
  }

  // The men are final now (surplus ones have left the board): the castle
  // rights and the en-passant square are kept only where they still apply,
  // so that the key and the FEN written back describe the same position.
  keep_applicable_rights(pos);

  pos.occupied = pos.white = pos.pawns = 0;
  for (uint64_t& set : pos.kind_sets) set = 0;
  for (int i = 0; i < 64; i++) {
    Piece p = pos.cells[square_from_64[i]];
    if (p == EMPTY) continue;
    const uint64_t bit = uint64_t{1} << i;
    pos.occupied |= bit;
    if (piece_is_colour(p, WHITE)) pos.white |= bit;
    // Pawns have a set of their own; kind_sets starts at the knight, so a pawn must not reach that
    // index.
    if (piece_is_pawn(p))
      pos.pawns |= bit;
    else
      pos.kind_sets[piece_kind[p] - 1] |= bit;
  }

  pos.capture_square = 0;
  pos.moved_piece = 0;
  pos.last_move = MOVE_NONE;
  pos.psq_opening = 0;
  pos.psq_endgame = 0;
  for (Colour c = WHITE; c <= BLACK; c++) {
    for (const int* s = pos.piece_list[c]; *s; s++) {
      pos.psq_opening += pst_table[piece_to_12[pos.cells[*s]]][square_to_64[*s]][0];
      pos.psq_endgame += pst_table[piece_to_12[pos.cells[*s]]][square_to_64[*s]][1];
    }
    for (const int* s = pos.pawn_list[c]; *s; s++) {
      pos.psq_opening += pst_table[piece_to_12[pos.cells[*s]]][square_to_64[*s]][0];
      pos.psq_endgame += pst_table[piece_to_12[pos.cells[*s]]][square_to_64[*s]][1];
    }
  }
  // The keys from before the set-up are unknown, so zeros hold their places: a clock of 30 fills
  // entries 0 to 29 and key_count starts at 30.
  for (int i = 0; i < pos.fifty_count; i++) pos.key_history[i] = 0;
  pos.key_count = pos.fifty_count;
  pos.key = hash_compute_key(pos);
  pos.pawn_key = hash_compute_pawn_key(pos);
  pos.material_key = hash_compute_material_key(pos);
  pos.legal_kings = kings_ok;

  if (kings_ok) {
    // The side that has just moved must not have left the other king in check.
    Colour s = pos.side_to_move;
    Square k = pos.piece_list[s ^ 1][0];
    // A pawn of s attacks k from one rank behind on a neighbouring file: with White to move and k
    // on e5, from d4 or f4.
    bool attacked = pos.cells[k - PAWN_FORWARD[s] - 1] == PAWN_OF[s] || pos.cells[k - PAWN_FORWARD[s] + 1] == PAWN_OF[s];
    // The list includes the king of s, so kings standing side by side count as an attack too.
    for (const int* f = pos.piece_list[s]; *f && !attacked; f++) {
      if ((delta_attackers(k - *f) & pos.cells[*f]) && attack_walk(pos, *f, k, delta_step(k - *f))) attacked = true;
    }
    // The king could be taken at once: no game reaches this, and a search
    // of it would capture a king and lose track of that side's lists.
    if (attacked) {
      illegal_position();
      ok = false;
      pos.legal_kings = false;
    }
  }
  return ok;
}

// A rank needs at most 8 characters, so the board takes up to 71 with its slashes and the text
// before the clock up to 81, which fits buf.
void board_to_fen(const Position& pos, char* out, int size) {
  char buf[128];
  int n = 0;
  for (int rank = RANK_8; rank >= RANK_1; rank--) {
    int empty = 0;
    for (int file = FILE_A; file <= FILE_H; file++) {
      Piece p = pos.cells[square_make(file, rank)];
      if (p == EMPTY) {
        empty++;
        continue;
      }
      if (empty) buf[n++] = static_cast<char>('0' + empty);
      empty = 0;
      buf[n++] = piece_letter(p);
    }
    if (empty) buf[n++] = static_cast<char>('0' + empty);
    if (rank != RANK_1) buf[n++] = '/';
  }
  buf[n++] = ' ';
  buf[n++] = pos.side_to_move == WHITE ? 'w' : 'b';
  buf[n++] = ' ';
  if (pos.castle_flags == 0) buf[n++] = '-';
  if (pos.castle_flags & CASTLE_WHITE_KING) buf[n++] = 'K';
  if (pos.castle_flags & CASTLE_WHITE_QUEEN) buf[n++] = 'Q';
  if (pos.castle_flags & CASTLE_BLACK_KING) buf[n++] = 'k';
  if (pos.castle_flags & CASTLE_BLACK_QUEEN) buf[n++] = 'q';
  buf[n++] = ' ';
  if (pos.ep_square) {
    // Undoes the offset of 4: file 8 and rank 6 are written as e3.
    buf[n++] = static_cast<char>('a' + square_file(pos.ep_square) - 4);
    buf[n++] = static_cast<char>('1' + square_rank(pos.ep_square) - 4);
  } else {
    buf[n++] = '-';
  }
  buf[n] = '\0';
  // The record keeps no move number, so the last field is a constant 1.
  std::snprintf(out, size, "%s %d 1", buf, pos.fifty_count);
}

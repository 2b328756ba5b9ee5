/*
 * Converts moves between their 16-bit code and UCI text; reading also needs the position, since
 * the text doesn't say whether a move castles or takes en passant.
 */
#include "board/move.h"

#include "board/position.h"

bool move_to_text(Move m, char* buf, int size) {
  // Room for the longest text, five characters such as e7e8q, plus the terminator.
  if (size < 6) return false;
  if (m == MOVE_NULL) {
    buf[0] = 'n', buf[1] = 'u', buf[2] = 'l', buf[3] = 'l', buf[4] = '\0';
    return true;
  }
  int from = move_from(m), to = move_to(m);
  buf[0] = static_cast<char>('a' + (from & 7));
  buf[1] = static_cast<char>('1' + (from >> 3));
  buf[2] = static_cast<char>('a' + (to & 7));
  buf[3] = static_cast<char>('1' + (to >> 3));
  int n = 4;
  if (move_is_promotion(m)) buf[n++] = "nbrq"[(m >> 12) & 3];
  buf[n] = '\0';
  return true;
}

static bool is_file(char c) { return c >= 'a' && c <= 'h'; }
static bool is_rank(char c) { return c >= '1' && c <= '8'; }

Move move_from_text(const Position& pos, const char* text, int* consumed) {
  int used = 0;
  // Stops at the terminator, so short text is never read past its end.
  for (int i = 0; i < 4 && text[used] != '\0'; i++) used++;
  if (consumed) *consumed = used;
  if (used < 4 || !is_file(text[0]) || !is_rank(text[1]) || !is_file(text[2]) || !is_rank(text[3])) return MOVE_NONE;
  // File and rank both count from 4 here: e2 gives 8 and 5.
  Square from = square_make(text[0] - 93, text[1] - 45);
  Square to = square_make(text[2] - 93, text[3] - 45);
  int code = move_make(from, to);
  char c4 = text[4];
  if (c4 != ' ' && c4 != '\0') {
    if (consumed) *consumed = 5;
    switch (c4) {
      case 'n': code |= MOVE_PROMOTE_KNIGHT; break;
      case 'b': code |= MOVE_PROMOTE_BISHOP; break;
      case 'r': code |= MOVE_PROMOTE_ROOK; break;
      case 'q': code |= MOVE_PROMOTE_QUEEN; break;
      default: return MOVE_NONE;
    }
  }
  Piece p = pos.cells[from];
  // The kind bits must match the generator's, because move_is_pseudo_legal looks up flagged moves
  // by their whole code.
  if (piece_is_pawn(p) && to == pos.ep_square) {
    code |= MOVE_EN_PASSANT;
  } else if ((p & KING_FLAG) && (to - from == 2 || to - from == -2)) {
    code |= MOVE_CASTLE;
  }
  return static_cast<Move>(code);
}

#include "board/makemove.h"

#include <cstddef>
#include <cstring>

#include "board/geometry.h"
#include "board/hash.h"
#include "board/move.h"
#include "eval/weights.h"

namespace {

// How many earlier keys survive when the key stack is full. Repetition
// look-ups only ever go back as far as the last capture or pawn move, and a
// game that runs for over a thousand plies without one is long drawn.
constexpr int KEY_HISTORY_KEEP = 1024;

inline void list_remove(Position& pos, int* list, int& count, int idx) {
  for (int j = idx; j < count - 1; j++) {
    list[j] = list[j + 1];
    pos.list_index[list[j]] = j;
  }
  count--;
  list[count] = 0;
}

inline void list_insert(Position& pos, int* list, int& count, int idx, Square sq) {
  for (int j = count; j > idx; j--) {
    list[j] = list[j - 1];
    pos.list_index[list[j]] = j;
  }
  list[idx] = sq;
  pos.list_index[sq] = idx;
  count++;
  list[count] = 0;
}

// Flips bits in the set of the piece p's kind (not for a pawn).
inline void toggle_kind_set(Position& pos, Piece p, uint64_t bits) { pos.kind_sets[piece_kind[p] - 1] ^= bits; }

inline int pawn_rank_bit(Square sq, Colour c) { return rank_bit_eq[square_rank(sq) ^ RANK_MIRROR[c]]; }

inline void psq_sub(Position& pos, int idx, Square sq) {
  const int16_t* e = pst_table[idx][square_to_64[sq]];
  pos.psq_opening -= e[0];
  pos.psq_endgame -= e[1];
}

inline void psq_add(Position& pos, int idx, Square sq) {
  const int16_t* e = pst_table[idx][square_to_64[sq]];
  pos.psq_opening += e[0];
  pos.psq_endgame += e[1];
}

// Takes the piece or pawn on sq off the board with every derived field.
inline void remove_man(Position& pos, Square sq) {
  Piece v = pos.cells[sq];
  Colour c = piece_colour(v);
  int idx = piece_to_12[v];
  int li = pos.list_index[sq];
  pos.cells[sq] = EMPTY;
  pos.list_index[sq] = -1;
  HashKey k = hash_piece_key(idx, square_to_64[sq]);
  const uint64_t bit = uint64_t{1} << square_to_64[sq];
  pos.occupied ^= bit;
  pos.white ^= c == WHITE ? bit : 0;
  if (piece_is_pawn(v)) {
    pos.pawns ^= bit;
    list_remove(pos, pos.pawn_list[c], pos.pawn_count[c], li);
    pos.pawn_files[c][square_file(sq)] ^= pawn_rank_bit(sq, c);
    pos.pawn_key ^= k;
  } else {
    list_remove(pos, pos.piece_list[c], pos.piece_count[c], li);
    toggle_kind_set(pos, v, bit);
  }
  pos.piece_total--;
  pos.type_count[idx]--;
  psq_sub(pos, idx, sq);
  pos.key ^= k;
  pos.material_key ^= HASH_RANDOM[16 * idx + pos.type_count[idx]];
}

// Moves the man on from to the empty square to, keeping its list slot:
// cells, list_index, the list entry and, for a pawn, the file masks. Unmake
// uses it alone (keys and sums come back from the undo record).
inline void relocate_man(Position& pos, Square from, Square to) {
  Piece p = pos.cells[from];
  Colour c = piece_colour(p);
  int li = pos.list_index[from];
  pos.cells[from] = EMPTY;
  pos.cells[to] = p;
  pos.list_index[from] = -1;
  pos.list_index[to] = li;
  if (piece_is_pawn(p)) {
    pos.pawn_list[c][li] = to;
    pos.pawn_files[c][square_file(from)] ^= pawn_rank_bit(from, c);
    pos.pawn_files[c][square_file(to)] ^= pawn_rank_bit(to, c);
  } else {
    pos.piece_list[c][li] = to;
  }
}

// relocate_man plus the keys, piece-square sums and sets: the forward move.
inline void shift_man(Position& pos, Square from, Square to) {
  Piece p = pos.cells[from];
  int idx = piece_to_12[p];
  relocate_man(pos, from, to);
  HashKey k = hash_piece_key(idx, square_to_64[from]) ^ hash_piece_key(idx, square_to_64[to]);
  const uint64_t bits = (uint64_t{1} << square_to_64[from]) | (uint64_t{1} << square_to_64[to]);
  pos.occupied ^= bits;
  pos.white ^= piece_colour(p) == WHITE ? bits : 0;
  if (piece_is_pawn(p)) {
    pos.pawn_key ^= k;
    pos.pawns ^= bits;
  } else {
    toggle_kind_set(pos, p, bits);
  }
  const int16_t* ef = pst_table[idx][square_to_64[from]];
  const int16_t* et = pst_table[idx][square_to_64[to]];
  pos.psq_opening += et[0] - ef[0];
  pos.psq_endgame += et[1] - ef[1];
  pos.key ^= k;
}

// The state block: every field from side_to_move to kind_sets.
constexpr size_t STATE_BEGIN = offsetof(Position, side_to_move);
static_assert(offsetof(Position, kind_sets) + sizeof Position::kind_sets - STATE_BEGIN == UNDO_STATE_SIZE,
              "the undo record holds the position's state block exactly");
static_assert(offsetof(Position, key_count) < STATE_BEGIN, "the key stack's height is not restored whole");

inline unsigned char* state_block(Position& pos) { return reinterpret_cast<unsigned char*>(&pos) + STATE_BEGIN; }
inline const unsigned char* state_block(const Position& pos) {
  return reinterpret_cast<const unsigned char*>(&pos) + STATE_BEGIN;
}

inline void push_key(Position& pos) {
  if (pos.key_count >= KEY_HISTORY_SIZE) {
    std::memmove(pos.key_history, pos.key_history + pos.key_count - KEY_HISTORY_KEEP,
                 KEY_HISTORY_KEEP * sizeof(HashKey));
    pos.key_count = KEY_HISTORY_KEEP;
  }
  pos.key_history[pos.key_count++] = pos.key;
}

inline void castle_rook_squares(Square king_to, Square& rook_from, Square& rook_to) {
  switch (king_to) {
    case SQUARE_G1: rook_from = SQUARE_H1, rook_to = SQUARE_F1; break;
    case SQUARE_C1: rook_from = SQUARE_A1, rook_to = SQUARE_D1; break;
    case SQUARE_G8: rook_from = SQUARE_H8, rook_to = SQUARE_F8; break;
    default: rook_from = SQUARE_A8, rook_to = SQUARE_D8; break;
  }
}

// The pawn leaves the board and the new piece takes its place in the list,
// after the men of its own kind and before the lesser ones. Rare enough to
// keep out of line, away from the registers of the common moves.
[[gnu::noinline]] void make_promotion(Position& pos, Move m, UndoRecord& undo, Square f, Square t, Colour s) {
  undo.pawn_index = pos.list_index[f];
  remove_man(pos, f);
  Piece q = move_promotion_piece(m);
  int idx = piece_to_12[q];
  int* list = pos.piece_list[s];
  int at = pos.piece_count[s];
  while (at > 0 && pos.cells[list[at - 1]] < q) at--;
  pos.cells[t] = q;
  const uint64_t bit = uint64_t{1} << square_to_64[t];
  pos.occupied |= bit;
  pos.white |= s == WHITE ? bit : 0;
  toggle_kind_set(pos, q, bit);
  list_insert(pos, list, pos.piece_count[s], at, t);
  pos.piece_total++;
  pos.material_key ^= HASH_RANDOM[16 * idx + pos.type_count[idx]];
  pos.type_count[idx]++;
  psq_add(pos, idx, t);
  pos.key ^= hash_piece_key(idx, square_to_64[t]);
  pos.capture_square = t;
}

// The rook's half of castling, once the king stands on king_to.
[[gnu::noinline]] void make_castle_rook(Position& pos, Square king_to) {
  Square rf, rt;
  castle_rook_squares(king_to, rf, rt);
  shift_man(pos, rf, rt);
}

}  // namespace

void board_make_move(Position& pos, Move m, UndoRecord& undo) {
  Square f = move_from_sq(m), t = move_to_sq(m);
  Piece p = pos.cells[f];
  Colour s = pos.side_to_move;
  int kind = move_kind(m);

  undo.captured = false;
  std::memcpy(undo.state, state_block(pos), UNDO_STATE_SIZE);

  pos.moved_piece = p;
  pos.last_move = m;
  push_key(pos);
  pos.side_to_move = s ^ 1;
  pos.key ^= HASH_RANDOM[HASH_WHITE_TO_MOVE];

  int old_rights = pos.castle_flags;
  int new_rights = old_rights & castle_mask[f] & castle_mask[t];
  pos.castle_flags = new_rights;
  pos.key ^= castle_key[old_rights ^ new_rights];

  if (pos.ep_square != SQUARE_NONE) {
    pos.key ^= hash_ep_key(pos.ep_square);
    pos.ep_square = SQUARE_NONE;
  }
  bool pawn = piece_is_pawn(p);
  // Two ranks straight ahead (t - f is 32 or -32) is tested before the kind:
  // a rook or queen seldom moves so, while a pawn moves at every fourth move.
  if (((t - f + 32) & ~64) == 0 && pawn) {
    // The target square is only recorded when an enemy pawn could take
    // there, so positions that differ in a useless target share a key.
    Piece enemy_pawn = PAWN_OF[s ^ 1];
    if (pos.cells[t - 1] == enemy_pawn || pos.cells[t + 1] == enemy_pawn) {
      pos.ep_square = (f + t) / 2;
      pos.key ^= hash_ep_key(pos.ep_square);
    }
  }
  pos.fifty_count = pawn ? 0 : pos.fifty_count + 1;
  pos.capture_square = 0;

  Square c = kind == MOVE_EN_PASSANT ? (t ^ 16) : t;
  if (pos.cells[c] != EMPTY) {
    undo.captured = true;
    undo.capture_at = c;
    undo.captured_piece = pos.cells[c];
    undo.captured_index = pos.list_index[c];
    remove_man(pos, c);
    pos.fifty_count = 0;
    pos.capture_square = t;
  }

  if (kind == MOVE_PROMOTION) {
    make_promotion(pos, m, undo, f, t, s);
    return;
  }

  shift_man(pos, f, t);
  if (kind == MOVE_CASTLE) make_castle_rook(pos, t);
}

void board_unmake_move(Position& pos, Move m, const UndoRecord& undo) {
  Square f = move_from_sq(m), t = move_to_sq(m);
  Colour s = pos.side_to_move ^ 1;
  int kind = move_kind(m);

  if (kind == MOVE_PROMOTION) {
    Piece q = pos.cells[t];
    list_remove(pos, pos.piece_list[s], pos.piece_count[s], pos.list_index[t]);
    pos.cells[t] = EMPTY;
    pos.list_index[t] = -1;
    pos.type_count[piece_to_12[q]]--;
    pos.cells[f] = PAWN_OF[s];
    list_insert(pos, pos.pawn_list[s], pos.pawn_count[s], undo.pawn_index, f);
    pos.pawn_files[s][square_file(f)] ^= pawn_rank_bit(f, s);
    pos.type_count[piece_to_12[PAWN_OF[s]]]++;
  } else {
    if (kind == MOVE_CASTLE) {
      Square rf, rt;
      castle_rook_squares(t, rf, rt);
      relocate_man(pos, rt, rf);
    }
    relocate_man(pos, t, f);
  }

  if (undo.captured) {
    Square c = undo.capture_at;
    Piece v = undo.captured_piece;
    Colour vc = piece_colour(v);
    pos.cells[c] = v;
    if (piece_is_pawn(v)) {
      list_insert(pos, pos.pawn_list[vc], pos.pawn_count[vc], undo.captured_index, c);
      pos.pawn_files[vc][square_file(c)] ^= pawn_rank_bit(c, vc);
    } else {
      list_insert(pos, pos.piece_list[vc], pos.piece_count[vc], undo.captured_index, c);
    }
    pos.piece_total++;
    pos.type_count[piece_to_12[v]]++;
  }

  std::memcpy(state_block(pos), undo.state, UNDO_STATE_SIZE);
  pos.key_count--;
}

void board_make_null(Position& pos, NullUndo& undo) {
  undo.side_to_move = pos.side_to_move;
  undo.ep_square = pos.ep_square;
  undo.fifty_count = pos.fifty_count;
  undo.capture_square = pos.capture_square;
  undo.moved_piece = pos.moved_piece;
  undo.last_move = pos.last_move;
  undo.key = pos.key;
  push_key(pos);
  pos.key ^= HASH_RANDOM[HASH_WHITE_TO_MOVE];
  pos.side_to_move ^= 1;
  if (pos.ep_square != SQUARE_NONE) {
    pos.key ^= hash_ep_key(pos.ep_square);
    pos.ep_square = SQUARE_NONE;
  }
  pos.fifty_count = 0;
  pos.capture_square = 0;
  pos.moved_piece = 0;
  pos.last_move = MOVE_NONE;
}

void board_unmake_null(Position& pos, const NullUndo& undo) {
  pos.key_count--;
  pos.side_to_move = undo.side_to_move;
  pos.ep_square = undo.ep_square;
  pos.fifty_count = undo.fifty_count;
  pos.capture_square = undo.capture_square;
  pos.moved_piece = undo.moved_piece;
  pos.last_move = undo.last_move;
  pos.key = undo.key;
}

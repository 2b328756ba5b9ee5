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

inline void psq_sub(Position& pos, int idx, unsigned sq64) {
  const int16_t* e = pst_table[idx][sq64];
  pos.psq_opening -= e[0];
  pos.psq_endgame -= e[1];
}

inline void psq_add(Position& pos, int idx, Square sq) {
  const int16_t* e = pst_table[idx][square_to_64[sq]];
  pos.psq_opening += e[0];
  pos.psq_endgame += e[1];
}

// Where a man of each code is kept in the position, as byte offsets into the
// record: its list and the list's count (the pawns or the pieces of its
// colour) and its set (the pawns, or the set of its kind), with a mask that
// is all ones for a pawn.
// Whether the moving man is a pawn changes from move to move in no pattern
// the processor could learn, so make and unmake pick the list and the set by
// address from this table instead of branching, and a piece's pawn-file
// masks take an exclusive-or with nothing.
struct ManPlace {
  uint16_t list;
  uint16_t count;
  uint16_t set;
  int pawn_mask;
};

constexpr ManPlace man_place_of(Piece p) {
  const int kind = piece_kind_of(p);
  if (kind < 0) return {0, 0, 0, 0};  // EMPTY, EDGE and unused codes
  const int c = piece_colour(p);
  if (kind == KIND_PAWN)
    return {static_cast<uint16_t>(offsetof(Position, pawn_list) + c * sizeof Position::pawn_list[0]),
            static_cast<uint16_t>(offsetof(Position, pawn_count) + c * sizeof(int)),
            static_cast<uint16_t>(offsetof(Position, pawns)), -1};
  return {static_cast<uint16_t>(offsetof(Position, piece_list) + c * sizeof Position::piece_list[0]),
          static_cast<uint16_t>(offsetof(Position, piece_count) + c * sizeof(int)),
          static_cast<uint16_t>(offsetof(Position, kind_sets) + (kind - 1) * sizeof(uint64_t)), 0};
}

struct ManPlaces {
  ManPlace of[256];
};

constexpr ManPlaces man_places_build() {
  ManPlaces t{};
  for (int p = 0; p < 256; p++) t.of[p] = man_place_of(p);
  return t;
}

constexpr ManPlaces MAN_PLACES = man_places_build();
static_assert(MAN_PLACES.of[WHITE_QUEEN].set == offsetof(Position, kind_sets) + (KIND_QUEEN - 1) * 8);
static_assert(MAN_PLACES.of[BLACK_KNIGHT].list == offsetof(Position, piece_list) + sizeof Position::piece_list[0]);
static_assert(MAN_PLACES.of[BLACK_PAWN].count == offsetof(Position, pawn_count) + sizeof(int));

inline int* man_list(Position& pos, Piece p) {
  return reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(&pos) + MAN_PLACES.of[p].list);
}
inline int& man_count(Position& pos, Piece p) {
  return *reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(&pos) + MAN_PLACES.of[p].count);
}
inline uint64_t& man_set(Position& pos, Piece p) {
  return *reinterpret_cast<uint64_t*>(reinterpret_cast<unsigned char*>(&pos) + MAN_PLACES.of[p].set);
}

// The pawn-file mask a man touches on a square: per low nibble of its code
// (1 and 2 for White's and Black's pieces, 5 and 10 for their pawns) and
// 64-index, the byte offset of the file's mask in the record and the bit of
// the square's rank as its colour counts ranks. A piece's bit is 0, so its
// moves leave the masks as they are without a branch on the kind.
struct PawnFileBit {
  uint16_t offset;
  uint16_t bit;
};

struct PawnFileBits {
  PawnFileBit of[16][64];
};

constexpr PawnFileBits pawn_file_bits_build() {
  PawnFileBits t{};
  for (int low = 0; low < 16; low++)
    for (int sq = 0; sq < 64; sq++) {
      const int file16 = sq % 8 + FILE_A, rank8 = sq / 8;
      const bool pawn = low == (WHITE_PAWN & 15) || low == (BLACK_PAWN & 15);
      const int c = low & BLACK_FLAG ? BLACK : WHITE;
      const int relative = c == WHITE ? rank8 : 7 - rank8;
      t.of[low][sq].offset = static_cast<uint16_t>(offsetof(Position, pawn_files) + (c * 16 + file16) * sizeof(int));
      t.of[low][sq].bit = static_cast<uint16_t>(pawn ? 1 << relative : 0);
    }
  return t;
}

constexpr PawnFileBits PAWN_FILE_BITS = pawn_file_bits_build();

// Flips the pawn-file bit of the man of code p on the square sq64 (nothing
// for a piece).
inline void toggle_pawn_file(Position& pos, Piece p, unsigned sq64) {
  const PawnFileBit e = PAWN_FILE_BITS.of[p & 15][sq64];
  *reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(&pos) + e.offset) ^= e.bit;
}

// Takes the man v, in list slot li on the square sq64 (a 64-index), off
// every derived field: sets, list, counts, pawn files, keys and sums. The
// cell itself and its list_index are the caller's: an ordinary capture has
// put the taker there already.
inline void take_man(Position& pos, Piece v, int li, unsigned sq64) {
  Colour c = piece_colour(v);
  int idx = piece_to_12[v];
  HashKey k = hash_piece_key(idx, sq64);
  const uint64_t bit = uint64_t{1} << sq64;
  const int only_pawn = MAN_PLACES.of[v].pawn_mask;
  pos.occupied ^= bit;
  pos.white ^= c == WHITE ? bit : 0;
  man_set(pos, v) ^= bit;
  list_remove(pos, man_list(pos, v), man_count(pos, v), li);
  toggle_pawn_file(pos, v, sq64);
  pos.pawn_key ^= k & static_cast<uint64_t>(static_cast<int64_t>(only_pawn));
  pos.piece_total--;
  pos.type_count[idx]--;
  psq_sub(pos, idx, sq64);
  pos.key ^= k;
  pos.material_key ^= HASH_RANDOM[16 * idx + pos.type_count[idx]];
}

// Takes the piece or pawn on sq (64-index sq64) off the board, its cell
// included.
inline void remove_man(Position& pos, Square sq, unsigned sq64) {
  Piece v = pos.cells[sq];
  int li = pos.list_index[sq];
  pos.cells[sq] = EMPTY;
  pos.list_index[sq] = -1;
  take_man(pos, v, li, sq64);
}

// Moves the man on from to the empty square to, keeping its list slot:
// cells, list_index, the list entry and, for a pawn, the file masks. Unmake
// uses it alone (keys and sums come back from the undo record).
inline void relocate_man(Position& pos, Square from, Square to, unsigned f64, unsigned t64) {
  Piece p = pos.cells[from];
  int li = pos.list_index[from];
  pos.cells[from] = EMPTY;
  pos.cells[to] = p;
  pos.list_index[from] = -1;
  pos.list_index[to] = li;
  man_list(pos, p)[li] = to;
  toggle_pawn_file(pos, p, f64);
  toggle_pawn_file(pos, p, t64);
}

// relocate_man plus the keys, piece-square sums and sets: the forward move.
// f64 and t64 are the 64-indices of from and to.
inline void shift_man(Position& pos, Square from, Square to, unsigned f64, unsigned t64) {
  Piece p = pos.cells[from];
  int idx = piece_to_12[p];
  relocate_man(pos, from, to, f64, t64);
  HashKey k = hash_piece_key(idx, f64) ^ hash_piece_key(idx, t64);
  const uint64_t bits = (uint64_t{1} << f64) | (uint64_t{1} << t64);
  pos.occupied ^= bits;
  pos.white ^= piece_colour(p) == WHITE ? bits : 0;
  man_set(pos, p) ^= bits;
  pos.pawn_key ^= k & static_cast<uint64_t>(static_cast<int64_t>(MAN_PLACES.of[p].pawn_mask));
  const int16_t* ef = pst_table[idx][f64];
  const int16_t* et = pst_table[idx][t64];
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
  remove_man(pos, f, move_from(m));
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
  shift_man(pos, rf, rt, square_to_64[rf], square_to_64[rt]);
}

// A capture by promotion or en passant: the victim leaves first, then the
// move is made as a quiet one.
[[gnu::noinline]] void make_special_capture(Position& pos, Move m, UndoRecord& undo, Square f, Square t, Colour s) {
  const Square c = undo.capture_at;
  remove_man(pos, c, square_to_64[c]);
  if (move_kind(m) == MOVE_PROMOTION) {
    make_promotion(pos, m, undo, f, t, s);
    return;
  }
  shift_man(pos, f, t, move_from(m), move_to(m));
}

}  // namespace

void board_make_move(Position& pos, Move m, UndoRecord& undo) {
  // The key stack first, while little else is live: its rare overflow calls
  // out, and nothing decoded from the move need survive that call.
  push_key(pos);
  std::memcpy(undo.state, state_block(pos), UNDO_STATE_SIZE);

  const unsigned f64 = (m >> 6) & 63u, t64 = m & 63u;
  const Square f = square_from_64[f64], t = square_from_64[t64];
  const Piece p = pos.cells[f];
  const Colour s = pos.side_to_move;
  const int kind = move_kind(m);

  pos.moved_piece = p;
  pos.last_move = m;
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
  // Two ranks straight ahead (t - f is 32 or -32) is tested before the kind:
  // a rook or queen seldom moves so, while a pawn moves at every fourth move.
  if (((t - f + 32) & ~64) == 0 && piece_is_pawn(p)) {
    // The target square is only recorded when an enemy pawn could take
    // there, so positions that differ in a useless target share a key.
    Piece enemy_pawn = PAWN_OF[s ^ 1];
    if (pos.cells[t - 1] == enemy_pawn || pos.cells[t + 1] == enemy_pawn) {
      pos.ep_square = (f + t) / 2;
      pos.key ^= hash_ep_key(pos.ep_square);
    }
  }
  // A pawn move resets the clock; the mask spares a branch on the kind.
  pos.fifty_count = (pos.fifty_count + 1) & ~MAN_PLACES.of[p].pawn_mask;
  pos.capture_square = 0;

  // En passant takes the pawn beside the from-square, one rank back from t.
  const Square c = kind == MOVE_EN_PASSANT ? (t ^ 16) : t;
  const Piece v = pos.cells[c];
  if (v == EMPTY) {
    undo.captured = false;
    if (kind == MOVE_PROMOTION) {
      make_promotion(pos, m, undo, f, t, s);
      return;
    }
    shift_man(pos, f, t, f64, t64);
    if (kind == MOVE_CASTLE) make_castle_rook(pos, t);
    return;
  }

  const int li = pos.list_index[c];
  undo.captured = true;
  undo.capture_at = c;
  undo.captured_piece = v;
  undo.captured_index = li;
  pos.fifty_count = 0;
  pos.capture_square = t;
  if (kind != 0) {
    make_special_capture(pos, m, undo, f, t, s);
    return;
  }
  // The taker moves onto the victim's cell, then the victim leaves every
  // other field: the same result as the other order, with less kept live
  // across the shift.
  shift_man(pos, f, t, f64, t64);
  take_man(pos, v, li, t64);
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
      relocate_man(pos, rt, rf, square_to_64[rt], square_to_64[rf]);
    }
    relocate_man(pos, t, f, move_to(m), move_from(m));
  }

  if (undo.captured) {
    Square c = undo.capture_at;
    Piece v = undo.captured_piece;
    pos.cells[c] = v;
    list_insert(pos, man_list(pos, v), man_count(pos, v), undo.captured_index, c);
    toggle_pawn_file(pos, v, square_to_64[c]);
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

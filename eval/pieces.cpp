#include "eval/pieces.h"

#include <cstring>

#include "board/geometry.h"
#include "board/reach.h"
#include "board/rays.h"
#include "eval/weights.h"

namespace {

constexpr int TRAPPED_BISHOP = 100;       // a7/h7 (b8/g8) caught by a pawn on b6/g6 (c7/f7)
constexpr int TRAPPED_BISHOP_SIXTH = 50;  // a6/h6 caught by a pawn on b5/g5
constexpr int BLOCKED_BISHOP = 50;        // behind its own centre pawn, which is blocked
constexpr int SHUT_IN_ROOK = 50;          // in the corner, behind its uncastled king

constexpr int ROOK_OWN_PAWN_FILE = -10;
constexpr int ROOK_OPEN_FILE = 10;
constexpr int ROOK_KING_FILE = 20;
constexpr int ROOK_KING_NEXT_FILE = 10;
constexpr int ROOK_SEVENTH_OP = 20, ROOK_SEVENTH_EG = 40;
constexpr int QUEEN_SEVENTH_OP = 10, QUEEN_SEVENTH_EG = 20;
constexpr int QUEEN_NEAR_KING = 10;

constexpr Square sq(int file, int rank) { return square_make(file, rank); }

// With pawn holes a square counts when it holds an enemy man, or when it is
// empty and no enemy pawn attacks it (safe[] is 1 there).
inline int hole_target(const uint8_t* target, Piece p, const uint8_t* safe, Square x) {
  return p == EMPTY ? safe[x] : target[p];
}

// The delta sets of the walks with pawn holes, known at compile time so that
// the loops below unroll.
constexpr int MOB_KNIGHT[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int MOB_DIAGONALS[4] = {-17, -15, 15, 17};
constexpr int MOB_LINES[4] = {-16, -1, 1, 16};

// With pawn holes each ray is walked: its empty squares count only where no
// enemy pawn attacks them.
inline int slider_mobility_holes(const uint8_t* cells, const uint8_t* target, Square s, const int (&steps)[4],
                                 const uint8_t* safe) {
  int m = 0;
#pragma GCC unroll 4
  for (int step : steps) {
    Square x = s + step;
    while (cells[x] == EMPTY) {
      m += safe[x];
      x += step;
    }
    m += target[cells[x]];
  }
  return m;
}

// The squares from which a pawn of each colour protects a square: the two
// diagonally behind it.
struct PawnGuards {
  uint64_t guards[2][64];
};

constexpr PawnGuards pawn_guards_build() {
  PawnGuards t{};
  for (int s64 = 0; s64 < 64; s64++) {
    int f = s64 % 8, r = s64 / 8;
    for (int c = 0; c < 2; c++) {
      int behind = c == 0 ? r - 1 : r + 1;
      if (behind < 0 || behind > 7) continue;
      if (f > 0) t.guards[c][s64] |= uint64_t{1} << (8 * behind + f - 1);
      if (f < 7) t.guards[c][s64] |= uint64_t{1} << (8 * behind + f + 1);
    }
  }
  return t;
}

constexpr PawnGuards OUTPOST_GUARDS = pawn_guards_build();

// The seventh rank of each side (the enemy's second) as a set.
constexpr uint64_t SEVENTH_RANK[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};

// The seventh rank matters while the enemy still has pawns there or its
// king is confined to the back rank: the squares where a rook or queen of
// colour c earns the bonus, empty when it earns it nowhere.
uint64_t seventh_rank_squares(const Position& pos, const PawnInfo& pawns, Colour c) {
  Colour o = c ^ 1;
  bool counts = (pawns.flags[o] & PF_SECOND_RANK) || square_relative_rank(pos.piece_list[o][0], c) == RANK_8;
  return counts ? SEVENTH_RANK[c] : 0;
}

inline bool in_set(uint64_t set, int s64) { return (set >> s64) & 1; }

template <bool Holes>
void mobility(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int& op, int& eg, EvalTerm* side) {
  // A knight or slider counts the squares it reaches that are empty or hold
  // an enemy man: its reach less its own side's men.
  const uint64_t occ = pos.occupied;
  const uint64_t own_set[2] = {pos.white, occ & ~pos.white};
  EvalTerm sums[2];
  // One copy per colour: each side's own/enemy tables and sets become constants.
#pragma GCC unroll 2
  for (Colour c = WHITE; c <= BLACK; c++) {
    Colour o = c ^ 1;
    uint8_t safe[256];
    if (Holes) {
      std::memset(safe, 1, sizeof safe);
      // Cells the enemy pawns attack: diagonally in front of them.
      for (const int* p = pos.pawn_list[o]; *p; p++) {
        safe[*p + PAWN_FORWARD[o] - 1] = 0;
        safe[*p + PAWN_FORWARD[o] + 1] = 0;
      }
    }
    Square enemy_king = pos.piece_list[o][0];
    const uint64_t mine = own_set[c];
    const uint64_t own_pawns = pos.pawns & mine;
    const uint64_t seventh = seventh_rank_squares(pos, pawns, c);
    const uint8_t* cells = pos.cells;
    const uint8_t* target = mobility_target[c];
    int sop = 0, seg = 0;
    // Each kind has its own loop over its men's set: no jump on the piece
    // kind, which changes from one man to the next and so is often
    // mispredicted, and no list to read; the reach tables take the set's
    // square numbers as they are.
    for (uint64_t men = pos.kind_sets[KIND_QUEEN - 1] & mine; men; men &= men - 1) {
      int s64 = __builtin_ctzll(men);
      int near = QUEEN_NEAR_KING - square_taxi_distance(enemy_king - square_from_64[s64]);
      sop += near;
      seg += near;
      if (in_set(seventh, s64)) {
        sop += QUEEN_SEVENTH_OP;
        seg += QUEEN_SEVENTH_EG;
      }
    }
    for (uint64_t men = pos.kind_sets[KIND_ROOK - 1] & mine; men; men &= men - 1) {
      int s64 = __builtin_ctzll(men);
      int m = Holes ? slider_mobility_holes(cells, target, square_from_64[s64], MOB_LINES, safe)
                    : __builtin_popcountll(reach_rook(occ, s64) & ~mine);
      sop += ROOK_MOBILITY_OPENING[m];
      seg += ROOK_MOBILITY_ENDGAME[m];
      int file = FILE_A + (s64 & 7);
      if (pos.pawn_files[c][file]) {
        sop += ROOK_OWN_PAWN_FILE;
        seg += ROOK_OWN_PAWN_FILE;
      } else {
        if (pos.pawn_files[o][file] == 0) {
          sop += ROOK_OPEN_FILE;
          seg += ROOK_OPEN_FILE;
        }
        if (mat.cflags[o] & CF_KING_DANGER) {
          int king_file = square_file(enemy_king);
          if (king_file == file) sop += ROOK_KING_FILE;
          else if (king_file == file - 1 || king_file == file + 1) sop += ROOK_KING_NEXT_FILE;
        }
      }
      if (in_set(seventh, s64)) {
        sop += ROOK_SEVENTH_OP;
        seg += ROOK_SEVENTH_EG;
      }
    }
    for (uint64_t men = pos.kind_sets[KIND_BISHOP - 1] & mine; men; men &= men - 1) {
      int s64 = __builtin_ctzll(men);
      int m = Holes ? slider_mobility_holes(cells, target, square_from_64[s64], MOB_DIAGONALS, safe)
                    : __builtin_popcountll(reach_bishop(occ, s64) & ~mine);
      sop += BISHOP_MOBILITY[m];
      seg += BISHOP_MOBILITY[m];
    }
    for (uint64_t men = board_knights(pos) & mine; men; men &= men - 1) {
      int s64 = __builtin_ctzll(men);
      int m = 0;
      Square S = Holes ? square_from_64[s64] : 0;
      if (Holes) {
#pragma GCC unroll 8
        for (int d : MOB_KNIGHT) m += hole_target(target, cells[S + d], safe, S + d);
      } else {
        m = __builtin_popcountll(reach_knight(s64) & ~mine);
      }
      sop += KNIGHT_MOBILITY[m];
      seg += KNIGHT_MOBILITY[m];
      if (!Holes || safe[S]) {
        // An outpost is worth more for each pawn that protects the knight.
        sop += __builtin_popcountll(own_pawns & OUTPOST_GUARDS.guards[c][s64]) * KNIGHT_OUTPOST[c][s64];
      }
    }
    sums[c] = EvalTerm{sop, seg};
  }
  if (side) {
    side[WHITE] = sums[WHITE];
    side[BLACK] = sums[BLACK];
  }
  op += (sums[WHITE].op - sums[BLACK].op) * weight_piece_activity / 256;
  eg += (sums[WHITE].eg - sums[BLACK].eg) * weight_piece_activity / 320;
}

}  // namespace

void eval_patterns(const Position& pos, int& op, int& eg) {
  const uint8_t* b = pos.cells;
  int score_op = 0, score_eg = 0;
  auto both = [&](int v) {
    score_op += v;
    score_eg += v;
  };
  // Bishops trapped behind an enemy pawn chain on the edge.
  if ((b[sq(FILE_A, RANK_7)] == WHITE_BISHOP && b[sq(FILE_B, RANK_6)] == BLACK_PAWN) ||
      (b[sq(FILE_B, RANK_8)] == WHITE_BISHOP && b[sq(FILE_C, RANK_7)] == BLACK_PAWN))
    both(-TRAPPED_BISHOP);
  if ((b[sq(FILE_H, RANK_7)] == WHITE_BISHOP && b[sq(FILE_G, RANK_6)] == BLACK_PAWN) ||
      (b[sq(FILE_G, RANK_8)] == WHITE_BISHOP && b[sq(FILE_F, RANK_7)] == BLACK_PAWN))
    both(-TRAPPED_BISHOP);
  if ((b[sq(FILE_A, RANK_2)] == BLACK_BISHOP && b[sq(FILE_B, RANK_3)] == WHITE_PAWN) ||
      (b[sq(FILE_B, RANK_1)] == BLACK_BISHOP && b[sq(FILE_C, RANK_2)] == WHITE_PAWN))
    both(TRAPPED_BISHOP);
  if ((b[sq(FILE_H, RANK_2)] == BLACK_BISHOP && b[sq(FILE_G, RANK_3)] == WHITE_PAWN) ||
      (b[sq(FILE_G, RANK_1)] == BLACK_BISHOP && b[sq(FILE_F, RANK_2)] == WHITE_PAWN))
    both(TRAPPED_BISHOP);
  if (b[sq(FILE_A, RANK_6)] == WHITE_BISHOP && b[sq(FILE_B, RANK_5)] == BLACK_PAWN) both(-TRAPPED_BISHOP_SIXTH);
  if (b[sq(FILE_H, RANK_6)] == WHITE_BISHOP && b[sq(FILE_G, RANK_5)] == BLACK_PAWN) both(-TRAPPED_BISHOP_SIXTH);
  if (b[sq(FILE_A, RANK_3)] == BLACK_BISHOP && b[sq(FILE_B, RANK_4)] == WHITE_PAWN) both(TRAPPED_BISHOP_SIXTH);
  if (b[sq(FILE_H, RANK_3)] == BLACK_BISHOP && b[sq(FILE_G, RANK_4)] == WHITE_PAWN) both(TRAPPED_BISHOP_SIXTH);

  // A bishop behind its own blocked centre pawn cannot develop.
  if (b[sq(FILE_D, RANK_2)] == WHITE_PAWN && b[sq(FILE_D, RANK_3)] != EMPTY && b[sq(FILE_C, RANK_1)] == WHITE_BISHOP)
    score_op -= BLOCKED_BISHOP;
  if (b[sq(FILE_E, RANK_2)] == WHITE_PAWN && b[sq(FILE_E, RANK_3)] != EMPTY && b[sq(FILE_F, RANK_1)] == WHITE_BISHOP)
    score_op -= BLOCKED_BISHOP;
  if (b[sq(FILE_D, RANK_7)] == BLACK_PAWN && b[sq(FILE_D, RANK_6)] != EMPTY && b[sq(FILE_C, RANK_8)] == BLACK_BISHOP)
    score_op += BLOCKED_BISHOP;
  if (b[sq(FILE_E, RANK_7)] == BLACK_PAWN && b[sq(FILE_E, RANK_6)] != EMPTY && b[sq(FILE_F, RANK_8)] == BLACK_BISHOP)
    score_op += BLOCKED_BISHOP;

  // A king that stepped aside without castling shuts its rook in.
  if ((b[sq(FILE_C, RANK_1)] == WHITE_KING || b[sq(FILE_B, RANK_1)] == WHITE_KING) &&
      (b[sq(FILE_A, RANK_1)] == WHITE_ROOK || b[sq(FILE_A, RANK_2)] == WHITE_ROOK || b[sq(FILE_B, RANK_1)] == WHITE_ROOK))
    score_op -= SHUT_IN_ROOK;
  if ((b[sq(FILE_F, RANK_1)] == WHITE_KING || b[sq(FILE_G, RANK_1)] == WHITE_KING) &&
      (b[sq(FILE_H, RANK_1)] == WHITE_ROOK || b[sq(FILE_H, RANK_2)] == WHITE_ROOK || b[sq(FILE_G, RANK_1)] == WHITE_ROOK))
    score_op -= SHUT_IN_ROOK;
  if ((b[sq(FILE_C, RANK_8)] == BLACK_KING || b[sq(FILE_B, RANK_8)] == BLACK_KING) &&
      (b[sq(FILE_A, RANK_8)] == BLACK_ROOK || b[sq(FILE_A, RANK_7)] == BLACK_ROOK || b[sq(FILE_B, RANK_8)] == BLACK_ROOK))
    score_op += SHUT_IN_ROOK;
  if ((b[sq(FILE_F, RANK_8)] == BLACK_KING || b[sq(FILE_G, RANK_8)] == BLACK_KING) &&
      (b[sq(FILE_H, RANK_8)] == BLACK_ROOK || b[sq(FILE_H, RANK_7)] == BLACK_ROOK || b[sq(FILE_G, RANK_8)] == BLACK_ROOK))
    score_op += SHUT_IN_ROOK;

  op += score_op;
  eg += score_eg;
}

void eval_mobility(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int& op, int& eg,
                   EvalTerm* side) {
  mobility<false>(pos, mat, pawns, op, eg, side);
}

void eval_mobility_holes(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int& op, int& eg,
                         EvalTerm* side) {
  mobility<true>(pos, mat, pawns, op, eg, side);
}

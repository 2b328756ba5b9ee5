#include "eval/endgame.h"

#include "board/attack.h"
#include "board/geometry.h"

namespace {

constexpr Square sq(int file, int rank) { return square_make(file, rank); }
inline int square_colour(Square x) { return (x ^ (x >> 4)) & 1; }
inline int dist(Square a, Square b) { return square_distance(a, b); }

// The men of both sides, seen from the pawn side s: its king, its other
// pieces, its pawns, then the other side's king, pieces and pawns; mirrored
// so that s's pawns run up the board and the first of them is on files a..d.
struct NormalList {
  Square sq[32];
  int count;
};

NormalList normal_list(const Position& pos, Colour s) {
  int flip = 0;
  if (pos.pawn_list[s][0] != 0 && square_file(pos.pawn_list[s][0]) >= FILE_E) flip ^= 0x0F;
  if (s == BLACK) flip ^= 0xF0;
  NormalList list;
  list.count = 0;
  for (int k = 0; k < 2; k++) {
    Colour c = s ^ k;
    for (const int* p = pos.piece_list[c]; *p; p++) list.sq[list.count++] = *p ^ flip;
    for (const int* p = pos.pawn_list[c]; *p; p++) list.sq[list.count++] = *p ^ flip;
  }
  return list;
}

// Is the bishop on b (whose own king stands on own_king) able to reach a
// square of the path in front of the pawn p? Only its own king can block it:
// the rule is a static approximation, other men are ignored.
bool bishop_controls_path(Square b, Square own_king, Square p) {
  for (Square x = p + 16; square_rank(x) <= RANK_8; x += 16) {
    if (x == b) return true;
    if (!(delta_attackers(x - b) & BISHOP_FLAG)) continue;
    int step = delta_step(x - b);
    Square y = b + step;
    while (y != x && y != own_king) y += step;
    if (y == x) return true;
  }
  return false;
}

// A knight on n controls the path in front of p; on the a-file the
// promotion square itself does not count (the knight cannot stop a rook
// pawn there in time).
bool knight_controls_path(Square n, Square p) {
  int last_rank = square_file(p) == FILE_A ? RANK_7 : RANK_8;
  for (Square x = p + 16; square_rank(x) <= last_rank; x += 16)
    if (x == n || (delta_attackers(x - n) & KNIGHT_FLAG)) return true;
  return false;
}

// Queen against a pawn on the seventh: a rook or bishop pawn with its king
// close draws unless the queen's king comes in time.
bool queen_rule(Square kp, Square p, Square kq, Square q, bool queen_to_move) {
  int m = queen_to_move ? 1 : 0;
  int a;
  if (p == sq(FILE_A, RANK_7)) {
    if (kp == sq(FILE_B, RANK_7) || kp == sq(FILE_B, RANK_8)) {
      a = 3 + m;
    } else if (kp == sq(FILE_A, RANK_8) ||
               ((kp == sq(FILE_C, RANK_7) || kp == sq(FILE_C, RANK_8)) && q != sq(FILE_A, RANK_8))) {
      if (queen_to_move && square_file(q) != FILE_B) return false;
      a = 4;
    } else {
      return false;
    }
    return a < dist(kq, sq(FILE_A, RANK_8));
  }
  if (p == sq(FILE_C, RANK_7)) {
    int t = (kp - p == delta_slider_step(p - q)) ? 1 : 0;
    if ((kp == sq(FILE_A, RANK_7) || kp == sq(FILE_A, RANK_8)) && q != sq(FILE_C, RANK_8)) {
      if (queen_to_move && square_file(q) != FILE_B) return false;
      a = 3;
    } else if (kp == sq(FILE_B, RANK_7) || kp == sq(FILE_B, RANK_8)) {
      a = 2 + t + m;
    } else if (kp == sq(FILE_D, RANK_7) || kp == sq(FILE_D, RANK_8)) {
      a = 3 + t + m;
    } else if (kp == sq(FILE_C, RANK_8)) {
      a = 4 + m;
    } else if ((kp == sq(FILE_E, RANK_7) || kp == sq(FILE_E, RANK_8)) && q != sq(FILE_C, RANK_8)) {
      if (queen_to_move && square_file(q) != FILE_D) return false;
      a = 4;
    } else {
      return false;
    }
    return a < dist(kq, sq(FILE_C, RANK_8));
  }
  return false;
}

// Rook against pawn: the pawn with its king close is a draw when the rook's
// king is further from the promotion square than the pawn's race needs.
bool rook_rule(Square kp, Square p, Square kr, Square r, bool rook_to_move, bool pawn_to_move) {
  int d = dist(kp, p);
  if (d == 2) {
    int rank_gap = square_rank(kp) - square_rank(p);
    if (rank_gap > 1 || rank_gap < -1) return false;
    if (rook_to_move && square_file(r) != (square_file(kp) + square_file(p)) / 2) return false;
  } else if (d != 1) {
    return false;
  }
  Square q = sq(square_file(p), RANK_8);
  int n = dist(kp, q) + dist(p, q) + (kp == q ? 1 : 0);
  if (kp == p + 16) {  // the king stands in its pawn's way
    if (square_file(p) == FILE_A) return false;
    n += 1;
  }
  if (square_file(r) != square_file(p) && square_rank(r) != RANK_8) n -= 1;
  if (pawn_to_move) n -= 1;
  return n < dist(kr, q);
}

// Rook and pawn against rook: the defending king in front of the pawn, or
// the classic defences with the king on the promotion square and the rook on
// the long side, or against a rook in front of a pawn on the seventh.
bool rook_pawn_rule(Square ks, Square rs, Square p, Square kw, Square rw) {
  Square q = sq(square_file(p), RANK_8);
  if (kw == q && square_file(rw) > square_file(p)) return true;
  if (square_file(kw) == square_file(p) && square_rank(kw) > square_rank(p)) return true;
  if (rs == q && square_rank(p) == RANK_7 && (kw == sq(FILE_G, RANK_7) || kw == sq(FILE_H, RANK_7)) &&
      square_file(rw) == square_file(p)) {
    int needed = square_rank(rw) <= RANK_3 ? 2 : 3;
    if (dist(p, ks) >= needed) return true;
  }
  return false;
}

bool has_bishop_on_colour(const Position& pos, Colour c, int colour_of_square) {
  for (const int* p = pos.piece_list[c] + 1; *p; p++)
    if (piece_kind[pos.cells[*p]] == KIND_BISHOP && square_colour(*p) == colour_of_square) return true;
  return false;
}

// The pawn side of the one-pawn endgames with a code.
Colour pawn_side(int code) {
  switch (code) {
    case RECOG_KPKQ: case RECOG_KPKR: case RECOG_KPKB: case RECOG_KPKN:
    case RECOG_KNPK: case RECOG_KRPKR: case RECOG_KBPKB:
      return WHITE;
    default:
      return BLACK;
  }
}

bool code_rule(const Position& pos, int code) {
  Colour s = pawn_side(code);
  Colour o = s ^ 1;
  NormalList l = normal_list(pos, s);
  bool pawn_to_move = pos.side_to_move == s;
  bool other_to_move = pos.side_to_move == o;
  switch (code) {
    case RECOG_KQKP: case RECOG_KPKQ:  // Kp P Kq Q
      return queen_rule(l.sq[0], l.sq[1], l.sq[2], l.sq[3], other_to_move);
    case RECOG_KRKP: case RECOG_KPKR:  // Kp P Kr R
      return rook_rule(l.sq[0], l.sq[1], l.sq[2], l.sq[3], other_to_move, pawn_to_move);
    case RECOG_KBKP: case RECOG_KPKB:  // Kp P Kb B
      return bishop_controls_path(l.sq[3], l.sq[2], l.sq[1]);
    case RECOG_KNKP: case RECOG_KPKN:  // Kp P Kn N
      return knight_controls_path(l.sq[3], l.sq[1]);
    case RECOG_KNPK: case RECOG_KKNP:  // K N P Kw
      return l.sq[2] == sq(FILE_A, RANK_7) && dist(l.sq[3], sq(FILE_A, RANK_8)) <= 1;
    case RECOG_KRPKR: case RECOG_KRKRP:  // Ks Rs P Kw Rw
      return rook_pawn_rule(l.sq[0], l.sq[1], l.sq[2], l.sq[3], l.sq[4]);
    case RECOG_KBPKB: case RECOG_KBKBP:  // K B P Kw Bw
      return square_colour(l.sq[1]) != square_colour(l.sq[4]) && bishop_controls_path(l.sq[4], l.sq[3], l.sq[2]);
    default:
      return false;
  }
}

}  // namespace

void eval_endgame_draw_rules(const Position& pos, const MaterialInfo& mat, const PawnInfo& pawns, int mul[2]) {
  for (Colour c = WHITE; c <= BLACK; c++) {
    int single = pawns.single_pawn[c];
    if (single == 0 && !(mat.cflags[c] & CF_KNIGHT_PAWN)) continue;
    Square enemy_king = pos.piece_list[c ^ 1][0];
    int single_file = single & 15;
    int single_rank = single >> 4;  // relative rank16 of the most advanced pawn

    // Wrong rook pawn: the defending king holds the corner and no bishop of
    // the corner's colour can drive it out.
    if ((mat.cflags[c] & CF_PAWNS_ONLY) && single && (single_file == FILE_A || single_file == FILE_H)) {
      Square corner = sq(single_file, c == WHITE ? RANK_8 : RANK_1);
      if (dist(enemy_king, corner) <= 1 && !has_bishop_on_colour(pos, c, square_colour(corner))) mul[c] = 0;
    }
    // A bishop pawn blockaded by the king on a square the bishop never reaches.
    if ((mat.cflags[c] & CF_BISHOP_PAWNS) && single && square_file(enemy_king) == single_file &&
        square_relative_rank(enemy_king, c) > single_rank &&
        !has_bishop_on_colour(pos, c, square_colour(enemy_king)))
      mul[c] = 1;
    // A knight and a pawn against a king blockading the pawn early.
    if (mat.cflags[c] & CF_KNIGHT_PAWN) {
      Square pawn = pos.pawn_list[c][0];
      int pawn_rank = square_relative_rank(pawn, c);
      if (square_file(enemy_king) == square_file(pawn) && square_relative_rank(enemy_king, c) > pawn_rank &&
          pawn_rank <= RANK_6)
        mul[c] = 1;
    }
  }

  switch (mat.recog) {
    case RECOG_KQKP: case RECOG_KPKQ: case RECOG_KRKP: case RECOG_KPKR: case RECOG_KBKP: case RECOG_KPKB:
    case RECOG_KNKP: case RECOG_KPKN: case RECOG_KNPK: case RECOG_KKNP: case RECOG_KRPKR: case RECOG_KRKRP:
    case RECOG_KBPKB: case RECOG_KBKBP:
      if (code_rule(pos, mat.recog)) mul[WHITE] = mul[BLACK] = 1;
      break;
    default:
      break;
  }
}

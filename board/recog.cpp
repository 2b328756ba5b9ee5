#include "board/recog.h"

#include "board/geometry.h"
#include "eval/material.h"

namespace {

constexpr int RECOG_MAX_MEN = 4;

inline int square_colour(Square x) { return (square_file(x) ^ square_rank(x)) & 1; }

// Flips so that the pawn of the strong side runs up the board on files a..d.
inline int normal_flip(Square pawn, Colour strong) {
  int flip = strong == BLACK ? 0xF0 : 0;
  if (square_file(pawn) >= FILE_E) flip ^= 0x0F;
  return flip;
}

bool kpk_normalised(const Position& pos, Colour strong) {
  Square pawn = pos.pawn_list[strong][0];
  int flip = normal_flip(pawn, strong);
  int weak_to_move = pos.side_to_move == strong ? 0 : 1;
  return kpk_is_draw(pawn ^ flip, pos.piece_list[strong][0] ^ flip, pos.piece_list[strong ^ 1][0] ^ flip,
                     weak_to_move);
}

bool kbpk_normalised(const Position& pos, Colour strong) {
  Square pawn = pos.pawn_list[strong][0];
  int flip = normal_flip(pawn, strong);
  return kbpk_is_draw(pawn ^ flip, pos.piece_list[strong][1] ^ flip, pos.piece_list[strong ^ 1][0] ^ flip);
}

}  // namespace

bool kpk_is_draw(Square p, Square w, Square b, int f) {
  int pr = square_rank(p);
  bool rook_pawn_rules = false;
  if (b == p + 16) {
    // The defender blocks the pawn: a draw unless the pawn is on the seventh
    // and the attacking king controls the promotion square at the right moment.
    if (pr <= RANK_6) return true;
    bool king_beside_behind = w == p - 15 || w == p - 17;
    if (f == 0) {
      if (king_beside_behind) return true;
    } else if (!king_beside_behind) {
      return true;
    }
    rook_pawn_rules = true;
  } else if (b == p + 32) {
    if (pr <= RANK_5) return true;
    if (f == 1) return true;
    if (w != p - 1 && w != p + 1) return true;
    rook_pawn_rules = true;
  } else if (w == p - 1 || w == p + 1) {
    // King beside its pawn, defender in opposition two ranks ahead.
    if (b == w + 32 && f == 0) return true;
    rook_pawn_rules = true;
  } else if (w == p + 15 || w == p + 16 || w == p + 17) {
    // King in front of its pawn, defender in opposition.
    if (pr <= RANK_4 && b == w + 32 && f == 0) return true;
    rook_pawn_rules = true;
  } else {
    rook_pawn_rules = true;
  }
  if (!rook_pawn_rules) return false;

  // A rook pawn draws when the defender reaches the corner, or when the
  // attacking king is stuck on the rook file in front of a defender on the
  // c-file.
  if (square_file(p) != FILE_A) return false;
  if (square_distance(b, SQUARE_A8) <= 1) return true;
  // Not with a pawn on the seventh and its king behind it: the pawn queens
  // at once when its side moves, and when the defender moves its king from
  // c8 may find b7 covered (attacking king on a6) and b8 covered by the pawn.
  if (pr == RANK_7 && square_rank(w) < pr) return false;
  int r = pr == RANK_2 ? pr + 1 : pr;
  return square_file(w) == FILE_A && square_file(b) == FILE_C && square_rank(b) > r;
}

bool kbpk_is_draw(Square p, Square s, Square b) {
  // The rook pawn's corner is a8 (colour 1); a bishop of the other colour
  // can never drive the defending king out of it.
  return square_file(p) == FILE_A && square_distance(b, SQUARE_A8) <= 1 && square_colour(s) == 0;
}

bool endgame_is_recognised_draw(const Position& pos, ThreadId thread) {
  if (pos.piece_total > RECOG_MAX_MEN) return false;
  MaterialInfo mat;
  material_probe(mat, pos, thread);
  if (!(mat.flags & MAT_DRAWISH)) return false;
  switch (mat.recog) {
    case RECOG_KK: case RECOG_KBK: case RECOG_KKB: case RECOG_KNK: case RECOG_KKN:
      return true;
    case RECOG_KPK:
      return kpk_normalised(pos, WHITE);
    case RECOG_KKP:
      return kpk_normalised(pos, BLACK);
    case RECOG_KBKB:
      return square_colour(pos.piece_list[WHITE][1]) == square_colour(pos.piece_list[BLACK][1]);
    case RECOG_KBPK:
      return kbpk_normalised(pos, WHITE);
    case RECOG_KKBP:
      return kbpk_normalised(pos, BLACK);
    default:
      return false;
  }
}

#include "eval/material.h"

#include <cstdlib>
#include <cstring>

#include "board/geometry.h"
#include "eval/weights.h"
#include "shell/output.h"
#include "shell/resources.h"

EvalCache<MaterialInfo> material_cache[MAX_THREADS];

namespace {

// Piece counts of one colour.
struct Side {
  int p, n, b, r, q;
  int minors() const { return n + b; }
  int pieces() const { return n + b + r + q; }  // everything but pawns and king
  int all() const { return p + n + b + r + q; }
};

// The small endgames with a code: White's counts, Black's counts (p n b r q).
struct RecogSignature {
  uint8_t code;
  Side white, black;
};

constexpr RecogSignature RECOG_SIGNATURES[] = {
    {RECOG_KK, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},    {RECOG_KBK, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOG_KKB, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},   {RECOG_KNK, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOG_KKN, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},   {RECOG_KPK, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOG_KKP, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},   {RECOG_KQKQ, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
    {RECOG_KQKP, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0}},  {RECOG_KPKQ, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}},
    {RECOG_KRKR, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},  {RECOG_KRKP, {0, 0, 0, 1, 0}, {1, 0, 0, 0, 0}},
    {RECOG_KPKR, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}},  {RECOG_KBKB, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOG_KBKP, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}},  {RECOG_KPKB, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOG_KBPK, {1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}},  {RECOG_KKBP, {0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}},
    {RECOG_KNKN, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}},  {RECOG_KNKP, {0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}},
    {RECOG_KPKN, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},  {RECOG_KNPK, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {RECOG_KKNP, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},  {RECOG_KRPKR, {1, 0, 0, 1, 0}, {0, 0, 0, 1, 0}},
    {RECOG_KRKRP, {0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}}, {RECOG_KBPKB, {1, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
    {RECOG_KBKBP, {0, 0, 1, 0, 0}, {1, 0, 1, 0, 0}},
};

bool same_counts(const Side& a, const Side& b) {
  return a.p == b.p && a.n == b.n && a.b == b.b && a.r == b.r && a.q == b.q;
}

uint8_t recog_code(const Side& w, const Side& b) {
  // Every endgame with a code has at most three men besides the kings.
  if (w.all() + b.all() > 3) return RECOG_NONE;
  for (const RecogSignature& sig : RECOG_SIGNATURES)
    if (same_counts(sig.white, w) && same_counts(sig.black, b)) return sig.code;
  return RECOG_NONE;
}

// Flags of colour "us" (whose counts are u) against the opponent's counts t.
uint8_t colour_flags(const Side& u, const Side& t) {
  uint8_t flags = 0;
  bool no_heavy_or_knight = u.n + u.r + u.q == 0;
  if (no_heavy_or_knight && u.p > 0) flags |= CF_PAWNS_ONLY;
  if (no_heavy_or_knight && u.b <= 1 && u.p > 0 && t.pieces() > 0) flags |= CF_BISHOP_PAWNS;
  if (u.n == 1 && u.p == 1 && u.b + u.r + u.q == 0 && t.pieces() > 0) flags |= CF_KNIGHT_PAWN;
  // Our king can be attacked when the opponent has a queen and another piece.
  if (t.q > 0 && t.minors() + t.r + t.q >= 2) flags |= CF_KING_DANGER;
  return flags;
}

// Win chances of "us" in sixteenths: without pawns a side needs a clear
// material surplus to win, a single pawn helps only with enough pieces.
uint8_t win_multiplier(const Side& u, const Side& t) {
  int c = u.minors() + 2 * u.r + 4 * u.q;
  int a = t.minors() + 2 * t.r + 4 * t.q;
  bool few_heavy = u.r + 2 * u.q < 3;
  if (u.p == 0) {
    if (c == 1) return 0;                                   // a lone minor piece cannot mate
    if (c == 2 && u.n == 2) return (a == 0 && t.p > 0) ? 1 : 0;  // two knights mate only with help
    if (c == 2 && u.b == 2 && a == 1 && t.n == 1) return 8;
    return (c - a <= 1 && few_heavy) ? 2 : 16;
  }
  if (u.p == 1) {
    if (t.minors() > 0) {
      if (c == 1 || (c == 2 && u.n == 2)) return 4;
      return (c <= a && few_heavy) ? 8 : 16;
    }
    if (t.r > 0) {
      if (c == 1 || (c == 2 && u.n == 2)) return 4;
      return (c < a && few_heavy) ? 8 : 16;
    }
  }
  return 16;
}

int piece_power(const Side& s) { return 345 * s.minors() + 530 * s.r + 1035 * s.q; }

// Does "us" deserve the bonus for trading down with more material? A clear
// surplus in pieces always does; a smaller one only when the pawns help.
bool exchange_qualifies(const Side& u, const Side& t) {
  int pw = piece_power(u), pb = piece_power(t);
  if (pb + 500 < pw || (pw > 1564 && pb + 300 < pw)) return true;
  if (u.p == 0) return false;
  bool n2 = t.n + 1 < u.n;
  bool more_pawns = t.p < u.p;
  bool fewer_pawns = u.p < t.p;
  int l = u.pieces(), k = t.pieces();
  if (pb + 300 < pw) {
    bool weak = u.p < t.p + 2 ? (n2 || !more_pawns) : (n2 && l < 3);
    return !(weak && (t.n < u.n || fewer_pawns));
  }
  if (pb + 100 < pw) {
    if (u.all() < t.all()) return false;
    if (n2 && (u.p < t.p + 2 || l < 3)) return false;
    if (k >= l && (l != k || t.n < u.n || !more_pawns)) return false;
    return true;
  }
  return pb < pw && more_pawns && t.n >= u.n;
}

}  // namespace

void material_compute(MaterialInfo& info, const Position& pos) {
  const int* tc = pos.type_count;
  Side w{tc[INDEX_WP], tc[INDEX_WN], tc[INDEX_WB], tc[INDEX_WR], tc[INDEX_WQ]};
  Side b{tc[INDEX_BP], tc[INDEX_BN], tc[INDEX_BB], tc[INDEX_BR], tc[INDEX_BQ]};

  info.recog = recog_code(w, b);

  info.flags = 0;
  if (w.r + w.q + w.p + b.r + b.q + b.p == 0) {
    if (w.minors() + b.minors() <= 1 || info.recog == RECOG_KBKB) info.flags |= MAT_DRAWISH;
  } else if (info.recog == RECOG_KPK || info.recog == RECOG_KKP || info.recog == RECOG_KBPK ||
             info.recog == RECOG_KKBP) {
    info.flags |= MAT_DRAWISH;
  }
  int pawn_gap = w.p - b.p;
  if (w.b == 1 && b.b == 1 && w.n + w.r + w.q + b.n + b.r + b.q == 0 && pawn_gap <= 2 && pawn_gap >= -2)
    info.flags |= MAT_OPPOSITE_BISHOPS;

  info.cflags[WHITE] = colour_flags(w, b);
  info.cflags[BLACK] = colour_flags(b, w);

  info.mul[WHITE] = win_multiplier(w, b);
  info.mul[BLACK] = win_multiplier(b, w);
  if (info.recog == RECOG_KQKQ || info.recog == RECOG_KRKR) info.mul[WHITE] = info.mul[BLACK] = 0;

  int m = 24 - (w.minors() + b.minors()) - 2 * (w.r + b.r) - 4 * (w.q + b.q);
  if (m < 0) m = 0;
  info.phase = static_cast<int16_t>((m * 256 + 12) / 24);

  int opening = 75 * (w.p - b.p) + 345 * (w.minors() - b.minors()) + 530 * (w.r - b.r) + 1035 * (w.q - b.q);
  int endgame = 95 * (w.p - b.p) + 335 * (w.minors() - b.minors()) + 530 * (w.r - b.r) + 1035 * (w.q - b.q);
  if (w.b >= 2) {
    opening += bishop_pair_opening;
    endgame += bishop_pair_endgame;
  }
  if (b.b >= 2) {
    opening -= bishop_pair_opening;
    endgame -= bishop_pair_endgame;
  }
  bool white_trades = exchange_qualifies(w, b);
  bool black_trades = exchange_qualifies(b, w);
  if (white_trades && !black_trades) {
    opening += exchange_bonus;
    endgame += exchange_bonus;
  } else if (black_trades && !white_trades) {
    opening -= exchange_bonus;
    endgame -= exchange_bonus;
  }
  info.opening = static_cast<int16_t>(weight_scale(opening, weight_material));
  info.endgame = static_cast<int16_t>(weight_scale(endgame, weight_material));
}

void material_tables_reset() {
  eval_init_material_weights();
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_free(material_cache[t]);
}

void material_tables_alloc() {
  // A thread whose table cannot be allocated computes every record afresh.
  for (ThreadId t = 0; t < thread_count && t < MAX_THREADS; t++) cache_alloc(material_cache[t], MATERIAL_CACHE_SIZE);
}

void material_tables_clear() {
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_clear(material_cache[t]);
}

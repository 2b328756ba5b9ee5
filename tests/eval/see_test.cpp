// Static exchange evaluation: captures, x-rays behind attackers, promotions,
// en passant, king captures and quiet moves.
#include <algorithm>
#include <random>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval_fixture.h"

namespace {

int see_of(const std::string& fen, const char* move) {
  auto pos = position_from(fen);
  Move m = move_from_text(*pos, move);
  EXPECT_NE(m, MOVE_NONE) << move;
  return see_move(m, *pos);
}

Square sq(const char* s) { return square_make(s[0] - 'a' + FILE_A, s[1] - '1' + RANK_1); }

}  // namespace

TEST_F(EvalTest, StaticExchangeCases) {
  struct Row {
    const char* what;
    const char* fen;
    const char* move;
    int value;
  };
  const Row rows[] = {
      {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
      {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 100 - 975},
      {"rook takes a rook defended by the king", "1k6/r7/8/8/8/8/R7/4K3 w - - 0 1", "a2a7", 0},
      // The a1 rook joins through the x-ray; the king may not recapture.
      {"the same with a rook behind", "1k6/r7/8/8/8/8/R7/R3K3 w - - 0 1", "a2a7", 500},
      // A queen behind the rook is the same support.
      {"a queen behind the rook", "1k6/r7/8/8/8/8/R7/Q3K3 w - - 0 1", "a2a7", 500},
      // The defender's second rook joins behind its first: RxP, RxR, RxR, RxR.
      {"defender's x-ray", "r3k3/r7/8/p7/8/8/R7/R3K3 w - - 0 1", "a2a5", 100 - 500},
      {"without the defender's x-ray", "4k3/r7/8/p7/8/8/R7/R3K3 w - - 0 1", "a2a5", 100},
      {"push to the last rank, undefended", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 875},
      {"push to the last rank, defended by the king", "8/1Pk5/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -100},
      {"under-promotion to a knight", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 225},
      {"capture with promotion, recaptured", "1rk5/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 500 + 875 - 975},
      // Recapturing with a pawn on the last rank promotes it as well.
      {"a pawn recaptures and promotes", "4k3/8/8/8/8/8/1p2K3/2r4R w - - 0 1", "h1c1", 500 - 500 - 875},
      {"en passant, nothing behind", "4k3/8/8/3pP3/8/8/8/7K w - d6 0 1", "e5d6", 100},
      // The black rook on d2 sees d6 once the d5 pawn is gone.
      {"en passant with a rook behind the captured pawn", "4k3/8/8/3pP3/8/8/3r4/7K w - d6 0 1", "e5d6", 0},
      {"king takes a defended pawn", "4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},
      {"king takes an undefended pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},
      {"knight to a square a pawn attacks", "4k3/8/8/8/3p4/8/8/4KN2 w - - 0 1", "f1e3", -325},
      {"knight to a safe square", "4k3/8/8/8/3p4/8/8/4KN2 w - - 0 1", "f1g3", 0},
      // Cheapest attackers first: NxP, PxN, BxP, BxB, RxB ... White wins a pawn.
      {"exchange sequence on e5", "4k3/3r4/3b1n2/4p3/8/2B2N2/8/4RK2 w - - 0 1", "f3e5", 100 - 325 + 325},
      {"black to move captures", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5e4", 100},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(see_of(r.fen, r.move), r.value) << r.what;
    // The threshold test, with and without its shortcut, meets the value
    // exactly: reached at the value, missed one above it.
    auto pos = position_from(r.fen);
    Move m = move_from_text(*pos, r.move);
    for (int t : {r.value - 100, r.value, r.value + 1, r.value + 100})
      EXPECT_EQ(see_at_least(m, *pos, t), r.value >= t) << r.what << " threshold " << t;
  }
}

// The threshold test against the exchange value for every legal move of
// games played at random from positions full of exchanges.
TEST_F(EvalTest, ThresholdTestAgreesWithTheExchangeValue) {
  std::mt19937 rng(4711);
  const char* starts[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "4k3/3r4/3b1n2/4p3/8/2B2N2/8/4RK2 w - - 0 1", START_FEN};
  int below = 0;
  for (int game = 0; game < 60; game++) {
    auto pos = position_from(starts[game % 3]);
    for (int ply = 0; ply < 80; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      for (int i = 0; i < list.count; i++) {
        Move m = list.moves[i];
        int value = see_move(m, *pos);
        for (int t : {-100, -99, 0, 1}) {
          ASSERT_EQ(see_at_least(m, *pos, t), value >= t) << test_move_text(m) << " threshold " << t;
          below += value < t;
        }
      }
      UndoRecord u;
      board_make_move(*pos, list.moves[rng() % list.count], u);
    }
  }
  EXPECT_GT(below, 1000);
}

TEST_F(EvalTest, AttackerListsStayOrderedByCode) {
  auto pos = position_from("4k3/8/8/8/8/8/8/RNBQK2R w K - 0 1");
  int list[32] = {0};
  see_insert_attacker(list, *pos, sq("a1"));  // rook 65
  see_insert_attacker(list, *pos, sq("b1"));  // knight 17
  see_insert_attacker(list, *pos, sq("d1"));  // queen 97
  see_insert_attacker(list, *pos, sq("h1"));  // rook 65, inserted after the first rook
  see_insert_attacker(list, *pos, sq("c1"));  // bishop 33
  ASSERT_EQ(list[0], 5);
  EXPECT_EQ(list[1], sq("d1"));
  EXPECT_EQ(list[2], sq("a1"));
  EXPECT_EQ(list[3], sq("h1"));  // the most recent of equal codes is used first (from the end)
  EXPECT_EQ(list[4], sq("c1"));
  EXPECT_EQ(list[5], sq("b1"));
}

TEST_F(EvalTest, XrayFindsOnlySlidersOnTheLine) {
  // Behind d4 seen from d8: d3 empty, d2 a white rook: it joins White's list.
  auto pos = position_from("3rk3/8/8/8/3N4/8/3R4/3QK3 w - - 0 1");
  SeeAttackers att;
  att.list[WHITE][0] = att.list[BLACK][0] = 0;
  see_add_xray(att, *pos, sq("d4"), sq("d8"));
  ASSERT_EQ(att.list[WHITE][0], 1);
  EXPECT_EQ(att.list[WHITE][1], sq("d2"));
  // A knight jump has no line behind it; a bishop does not move along files.
  see_add_xray(att, *pos, sq("d4"), sq("e6"));
  EXPECT_EQ(att.list[WHITE][0], 1);
  auto diagonal = position_from("4k3/8/8/8/8/8/1B6/R3K3 w - - 0 1");
  att.list[WHITE][0] = 0;
  see_add_xray(att, *diagonal, sq("a2"), sq("a8"));  // a1 rook behind a2 on the file
  EXPECT_EQ(att.list[WHITE][0], 1);
  see_add_xray(att, *diagonal, sq("c3"), sq("d4"));  // b2 bishop on the diagonal behind c3
  EXPECT_EQ(att.list[WHITE][0], 2);
  see_add_xray(att, *diagonal, sq("b1"), sq("b8"));  // the edge below b1 does not qualify
  EXPECT_EQ(att.list[WHITE][0], 2);
}

namespace {

// The exchange worked out on the cells alone, square by square, as a judge
// for the gathering of attackers and x-rays: the pieces of a colour in the
// order of its piece list, then the pawns beside the square behind the
// target (the one on the higher file first), each joining its list through
// see_insert_attacker; a slider behind a used attacker joins when that
// attacker is taken off. Which of two equal attackers goes first decides the
// value once one of them hides an x-ray, so the order is part of the result.
struct CellExchange {
  const Position& pos;
  SeeAttackers att;

  static int sign(int x) { return (x > 0) - (x < 0); }

  bool attacks(Square from, Square target) const {
    const Piece p = pos.cells[from];
    const int df = square_file(target) - square_file(from), dr = square_rank(target) - square_rank(from);
    if (p & KNIGHT_FLAG) return df * df + dr * dr == 5;
    if (p & KING_FLAG) return df * df <= 1 && dr * dr <= 1 && (df | dr) != 0;
    const bool diagonal = df != 0 && (df == dr || df == -dr), straight = (df == 0) != (dr == 0);
    if (!((diagonal && (p & BISHOP_FLAG)) || (straight && (p & ROOK_FLAG)))) return false;
    const int step = sign(df) + 16 * sign(dr);
    Square s = from + step;
    while (s != target && pos.cells[s] == EMPTY) s += step;
    return s == target;
  }

  void collect(Colour c, Square target) {
    for (const int* s = pos.piece_list[c]; *s; s++)
      if (attacks(*s, target)) see_insert_attacker(att.list[c], pos, *s);
    const Square behind = target - PAWN_FORWARD[c];
    for (Square s : {behind + 1, behind - 1})
      if (pos.cells[s] == PAWN_OF[c]) see_insert_attacker(att.list[c], pos, s);
  }

  void xray(Square a, Square target) {
    const int df = square_file(target) - square_file(a), dr = square_rank(target) - square_rank(a);
    const bool diagonal = df != 0 && (df == dr || df == -dr), straight = (df == 0) != (dr == 0);
    if (!diagonal && !straight) return;
    const int step = sign(df) + 16 * sign(dr);
    Square b = a - step;
    while (pos.cells[b] == EMPTY) b -= step;
    const Piece p = pos.cells[b];
    if (p != EDGE && (p & (diagonal ? BISHOP_FLAG : ROOK_FLAG))) see_insert_attacker(att.list[piece_colour(p)], pos, b);
  }

  // Best gain of colour c capturing next on target, now holding a man worth value.
  int exchange(Colour c, Square target, int value) {
    int* list = att.list[c];
    if (list[0] == 0) return 0;
    const Square a = list[list[0]--];
    xray(a, target);
    if (value == 10000) return 10000;
    int w = piece_value[pos.cells[a]];
    if (w == 100 && square_is_promotion[target]) value += 875, w = 975;
    return std::max(0, value - exchange(c ^ 1, target, w));
  }

  int value_of(Move m) {
    const Square from = move_from_sq(m), to = move_to_sq(m);
    const Colour s = piece_colour(pos.cells[from]);
    const int v = piece_value[move_is_promotion(m) ? move_promotion_piece(m) : pos.cells[from]];
    att.list[WHITE][0] = att.list[BLACK][0] = 0;
    xray(from, to);
    int gain = piece_value[pos.cells[to]];
    if (move_is_promotion(m)) gain += v - 100;
    if (move_kind(m) == MOVE_EN_PASSANT) {
      gain = 100;
      xray(to ^ 16, to);
    }
    collect(s ^ 1, to);
    collect(s, to);
    int* own = att.list[s];  // the mover already stands on the target
    for (int i = 1; i <= own[0]; i++)
      if (own[i] == from) {
        for (int j = i; j < own[0]; j++) own[j] = own[j + 1];
        own[0]--;
        break;
      }
    return gain - exchange(s ^ 1, to, v);
  }
};

}  // namespace

// The exchange value of every legal move of random games from positions
// crowded with batteries (queens, rooks and bishops behind one another,
// several of a kind aiming at the same squares) against the cell walk above.
TEST_F(EvalTest, ExchangeValueAgreesWithAWalkOverTheCells) {
  std::mt19937 rng(2027);
  const char* starts[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "1qr1r1k1/1b1n1ppp/pq1bpn2/1p6/3P4/PBNQBN2/1PQ1RPPP/3R2K1 w - - 0 1",
      "2rr2k1/1q2bppp/p1b1pn2/1p1n4/3N4/P1BQ1B2/1P1RQPPP/3R2K1 b - - 0 1",
      "r1b1k2r/pp1nqppp/2pbpn2/3p4/2PP4/2NBPN2/PPQB1PPP/R3K2R w KQkq - 0 1",
      "3q1rk1/2Q2ppp/1b1Bp3/1q1n4/1Q1N4/4B3/2Q2PPP/3R2K1 w - - 0 1",
  };
  int captures = 0;
  for (int game = 0; game < 100; game++) {
    auto pos = position_from(starts[game % 5]);
    for (int ply = 0; ply < 60; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      for (int i = 0; i < list.count; i++) {
        const Move m = list.moves[i];
        CellExchange judge{*pos, {}};
        if (see_move(m, *pos) != judge.value_of(m)) {
          char fen[128];
          board_to_fen(*pos, fen, sizeof fen);
          FAIL() << fen << " " << test_move_text(m) << ": " << see_move(m, *pos) << ", the cells say " << judge.value_of(m);
        }
        captures += pos->cells[move_to_sq(m)] != EMPTY;
      }
      // Prefer captures so that the exchanges change the material as games go.
      Move m = list.moves[rng() % list.count];
      for (int tries = 0; tries < 2 && pos->cells[move_to_sq(m)] == EMPTY; tries++) m = list.moves[rng() % list.count];
      UndoRecord u;
      board_make_move(*pos, m, u);
    }
  }
  EXPECT_GT(captures, 5000);
}

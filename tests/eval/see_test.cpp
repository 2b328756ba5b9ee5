// Static exchange evaluation: captures, x-rays behind attackers, promotions,
// en passant, king captures and quiet moves.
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

// Piece patterns, mobility and placement, and the king attack.
#include "board/attack.h"
#include "eval/king.h"
#include "eval/pieces.h"
#include "eval_fixture.h"

namespace {

EvalTerm patterns_of(const std::string& fen) {
  auto pos = position_from(fen);
  int op = 0, eg = 0;
  eval_patterns(*pos, op, eg);
  return EvalTerm{op, eg};
}

// Each colour's own mobility and placement sums, before the weight.
struct Mobility {
  EvalTerm white, black, total;
};

Mobility mobility_of(const std::string& fen) {
  auto pos = position_from(fen);
  MaterialInfo mat;
  PawnInfo pawns;
  material_compute(mat, *pos);
  pawn_compute(pawns, *pos);
  EvalTerm side[2];
  int op = 0, eg = 0;
  if (pawn_holes)
    eval_mobility_holes(*pos, mat, pawns, op, eg, side);
  else
    eval_mobility(*pos, mat, pawns, op, eg, side);
  return Mobility{side[WHITE], side[BLACK], EvalTerm{op, eg}};
}

int king_attack_of(const std::string& fen, Colour c) {
  auto pos = position_from(fen);
  MaterialInfo mat;
  material_compute(mat, *pos);
  EvalTerm side[2];
  int op = 0;
  eval_king_attack(*pos, mat, op, side);
  return -side[c].op;
}

// The king attack on c's king walked square by square as the rule states it:
// each zone offset's ray is followed from the attacker, every square judged
// by its distance to the king and whether it is on the board.
int king_attack_by_walks(const Position& pos, Colour c) {
  Colour o = c ^ 1;
  Square king = pos.piece_list[c][0];
  int n_half = 0, w_half = 0, n_att = 0, w_att = 0;
  for (const int* s = pos.piece_list[o] + 1; *s; s++) {
    Piece p = pos.cells[*s];
    int weight = king_attack_weight[p];
    if (square_relative_rank(*s, o) >= RANK_5) n_half++, w_half += weight;
    int cls = piece_attack_class[p];
    const int* offsets = king_zone_offsets(cls, king - *s);
    bool attacks = cls == 0 && offsets[0] != 0;
    for (const int* off = offsets; cls > 0 && *off && !attacks; off++) {
      int step = delta_slider_step(*off);
      for (Square x = *s + step;; x += step) {
        int d = square_distance(king, x);
        bool on = square_is_on_board(x);
        if (d <= 2 && ((on && cls >= 2) || (on && d <= 1) || (!on && cls == 3) || (!on && d <= 1))) {
          attacks = true;
          break;
        }
        if (pos.cells[x] != EMPTY) break;
      }
    }
    if (attacks) n_att++, w_att += weight;
  }
  int penalty = KING_ATTACK_SUM_CURVE[std::min(w_half, 31)] * KING_ATTACK_COUNT_CURVE[n_half] / 256;
  if (n_att >= 2) penalty += w_att * 20 * KING_ATTACK_SCALE[n_att] / 256;
  return penalty;
}

}  // namespace

TEST_F(EvalTest, Patterns) {
  struct Row {
    const char* what;
    const char* fen;
    int op, eg;
  };
  const Row rows[] = {
      {"bishop a7 caught by b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"bishop a7 with the pawn on b5", "4k3/B7/8/1p6/8/8/8/4K3 w - - 0 1", 0, 0},
      {"bishop a6 caught by b5", "4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
      {"bishop g8 caught by f7", "4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"black bishop h2 caught by g3", "4k3/8/8/8/8/6P1/7b/4K3 w - - 0 1", 100, 100},
      {"black bishop h3 caught by g4", "4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
      {"both trapped", "4k3/B7/1p6/8/8/6P1/7b/4K3 w - - 0 1", 0, 0},
      {"c1 bishop behind a blocked d2 pawn",
       "rnbqkbnr/pppppppp/8/8/8/3N4/PPPPPPPP/R1BQKBNR w KQkq - 0 1", -50, 0},
      {"f8 bishop behind a blocked e7 pawn",
       "rnbqkbnr/pppppppp/4N3/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1", 50, 0},
      {"rook shut in by the king on f1", "4k3/8/8/8/8/8/8/5K1R w - - 0 1", -50, 0},
      {"rook shut in by the king on b1", "4k3/8/8/8/8/8/R7/1K6 w - - 0 1", -50, 0},
      {"black rook shut in on g8", "6kr/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"castled king with the rook outside", "4k3/8/8/8/8/8/8/5RK1 w - - 0 1", 0, 0},
      // Both alternatives of one row (a promoted second bishop) count once.
      {"bishops a7 and b8 caught by b6 and c7", "1B2k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"black bishop b1 caught by c2", "4k3/8/8/8/8/8/2P5/1b2K3 w - - 0 1", 100, 100},
      {"black bishop a3 caught by b4", "4k3/8/8/8/1P6/b7/8/4K3 w - - 0 1", 50, 50},
      {"bishop h6 with the pawn on g6", "4k3/8/6pB/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"black bishop a2 caught by a pawn of its own", "4k3/8/8/8/8/1p6/b7/4K3 w - - 0 1", 0, 0},
      {"c8 bishop behind a d7 pawn blocked by a knight", "2b1k3/3p4/3N4/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"c1 bishop behind a d2 pawn with d3 empty", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", 0, 0},
      {"c1 knight behind a blocked d2 pawn", "4k3/8/8/8/8/3p4/3P4/2N1K3 w - - 0 1", 0, 0},
      {"rook a2 shut in by the king on c1", "4k3/8/8/8/8/8/R7/2K5 w - - 0 1", -50, 0},
      {"black rook h7 shut in by the king on f8", "5k2/7r/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"black king b8 with a white rook a8", "Rk6/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"rows of both sides at once", "2b1k3/B2p4/1p1N4/8/8/8/8/6KR w - - 0 1", -100, -100},
      // Every other square pair of the rows once, each side.
      {"bishop h7 caught by g6", "4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"bishop b8 caught by c7", "1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"bishop h6 caught by g5", "4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", -50, -50},
      {"black bishop a2 caught by b3", "4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 100, 100},
      {"black bishop g1 caught by f2", "4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 100, 100},
      {"f1 bishop behind a blocked e2 pawn", "4k3/8/8/8/8/4n3/4P3/4KB2 w - - 0 1", -50, 0},
      {"f8 bishop alone behind a blocked e7 pawn", "4kb2/4p3/4N3/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"c1 bishop behind a d2 pawn blocked by its own man", "4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
      {"rook b1 shut in by the king on c1", "4k3/8/8/8/8/8/8/1RK5 w - - 0 1", -50, 0},
      {"rook h2 shut in by the king on g1", "4k3/8/8/8/8/8/7R/6K1 w - - 0 1", -50, 0},
      {"black rook a8 shut in by the king on c8", "r1k5/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"black rook a7 shut in by the king on b8", "1k6/r7/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"black rook g8 shut in by the king on f8", "5kr1/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
  };
  for (const Row& r : rows) {
    EvalTerm t = patterns_of(r.fen);
    EXPECT_EQ(t.op, r.op) << r.what;
    EXPECT_EQ(t.eg, r.eg) << r.what;
  }
  // The evaluation adds them unweighted.
  EvalTrace t = trace_of("4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(t.term[TERM_PATTERNS].op, -100);
  EXPECT_EQ(t.term[TERM_PATTERNS].eg, -100);
}

TEST_F(EvalTest, MobilityAndPlacement) {
  struct Row {
    const char* what;
    const char* fen;
    int white_op, white_eg;
  };
  const Row rows[] = {
      {"knight a1, two free targets", "4k3/8/8/8/8/8/8/N3K3 w - - 0 1", -8, -8},
      {"knight e4, eight free targets", "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", 16, 16},
      // Protected by d3 on a centre outpost: +10 in the opening.
      {"knight e4 with an outpost", "4k3/8/8/8/4N3/3P4/8/4K3 w - - 0 1", 26, 16},
      {"knight e4 protected twice", "4k3/8/8/8/4N3/3P1P2/8/4K3 w - - 0 1", 36, 16},
      // Own pieces are not targets, enemy ones are: a3 and c3 count, d2 not.
      {"knight b1 at home", "4k3/8/8/8/8/p7/3P4/1N2K3 w - - 0 1", -8, -8},
      // Bishop a1 on the long diagonal: seven squares, then the edge.
      {"bishop a1", "4k3/8/8/8/8/8/8/B3K3 w - - 0 1", 5, 5},
      {"bishop a1 blocked by an enemy pawn on c3", "4k3/8/8/8/8/2p5/8/B3K3 w - - 0 1", -20, -20},
      // Rook d1 on an open file next to the enemy king's file, and White has
      // the queen and a second piece (Black's king is in danger): nine squares,
      // +10 open file, +10 next to the king file; queen a1 is 11 steps away.
      {"rook next to the king file", "4k3/8/8/8/8/8/8/Q2RK3 w - - 0 1", 4 + 10 + 10 - 1, 8 + 10 - 1},
      // Without the queen the king-file bonus goes.
      {"rook on an open file", "4k3/8/8/8/8/8/8/3RK3 w - - 0 1", 6 + 10, 12 + 10},
      {"rook behind its own pawn", "4k3/8/8/8/8/8/3P4/3RK3 w - - 0 1", -8 - 10, -16 - 10},
      // Rook a7 (fourteen squares, h7 included) with a Black pawn still at
      // home: +20 / +40 for the seventh rank.
      {"rook on the seventh", "4k3/R6p/8/8/8/8/8/4K3 w - - 0 1", 14 + 10 + 20, 28 + 10 + 40},
      // The seventh also counts with the enemy king on the back rank.
      {"rook on the seventh, king confined", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", 14 + 10 + 20, 28 + 10 + 40},
      {"rook on the seventh, nothing there", "8/R7/4k3/8/8/8/8/4K3 w - - 0 1", 14 + 10, 28 + 10},
      {"queen d1 far from the king", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 10 - 8, 10 - 8},
      {"queen on the seventh", "4k3/Q7/8/8/8/8/8/4K3 w - - 0 1", 10 - 5 + 10, 10 - 5 + 20},
  };
  for (const Row& r : rows) {
    Mobility m = mobility_of(r.fen);
    EXPECT_EQ(m.white.op, r.white_op) << r.what;
    EXPECT_EQ(m.white.eg, r.white_eg) << r.what;
  }
}

TEST_F(EvalTest, KnightOutpostsCountTheOwnPawnsBehind) {
  // Black's outposts mirror White's: d5 is worth 10 per pawn, protected from
  // c6 and e6. A pawn of the other side there, or one beside or in front of
  // the knight, protects nothing.
  struct Row {
    const char* what;
    const char* fen;
    int black_op;
  };
  const Row rows[] = {
      {"black knight d5 protected twice", "4k3/8/2p1p3/3n4/8/8/8/4K3 b - - 0 1", 16 + 20},
      {"black knight d5 protected once", "4k3/8/4p3/3n4/8/8/8/4K3 b - - 0 1", 16 + 10},
      {"white pawns behind a black knight", "4k3/8/2P1P3/3n4/8/8/8/4K3 b - - 0 1", 16},
      {"black pawns in front of it", "4k3/8/8/3n4/2p1p3/8/8/4K3 b - - 0 1", 16},
      {"black knight b5 protected from a6 and c6", "4k3/8/p1p5/1n6/8/8/8/4K3 b - - 0 1", 8 + 2 * 2},
  };
  for (const Row& r : rows) {
    Mobility m = mobility_of(r.fen);
    EXPECT_EQ(m.black.op, r.black_op) << r.what;
  }
}

TEST_F(EvalTest, MobilityIsWeightedBy256thsInTheOpeningAnd320thsInTheEndgame) {
  Mobility m = mobility_of("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  EXPECT_EQ(m.total.op, -8);
  EXPECT_EQ(m.total.eg, -6);  // -8 * 256 / 320, truncated toward zero
  eval_test_set_option("Piece Activity", "200");
  m = mobility_of("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  EXPECT_EQ(m.total.op, -16);
  EXPECT_EQ(m.total.eg, -12);
  eval_test_set_option("Piece Activity", "0");
  m = mobility_of("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  EXPECT_EQ(m.total.op, 0);
  EXPECT_EQ(m.total.eg, 0);
  EXPECT_EQ(m.white.op, -8);
}

TEST_F(EvalTest, PawnHolesCountOnlySquaresNoEnemyPawnAttacks) {
  // Knight e5, protected by d4, attacked by d6.
  const char* fen = "4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1";
  Mobility plain = mobility_of(fen);
  EXPECT_EQ(plain.white.op, 16 + 10);
  eval_test_set_option("Pawn Holes", "true");
  Mobility holes = mobility_of(fen);
  EXPECT_EQ(holes.white.op, 16);  // no outpost on an attacked square
  EXPECT_EQ(holes.white.eg, 16);
  // Knight e4 with targets d6 and f6 attacked by black pawns on e7 and g7:
  // six safe squares, outpost kept (e4 itself is not attacked).
  Mobility targets = mobility_of("4k3/4p1p1/8/8/4N3/3P4/8/4K3 w - - 0 1");
  EXPECT_EQ(targets.white.op, 8 + 10);
  EXPECT_EQ(targets.white.eg, 8);
  // An enemy piece on an attacked square still counts as a target.
  Mobility capture = mobility_of("4k3/4p1p1/3n4/8/4N3/3P4/8/4K3 w - - 0 1");
  EXPECT_EQ(capture.white.op, 12 + 10);
  // The bishop walk counts attacked empty squares as 0 too: from d1, c2
  // (attacked by b3) counts nothing, b3 itself 1, e2 to h5 four: five squares.
  Mobility bishop = mobility_of("4k3/8/8/8/8/1p6/8/3BK3 w - - 0 1");
  EXPECT_EQ(bishop.white.op, -5);
}

TEST_F(EvalTest, KingAttack) {
  // Rook g8 down the g-file and queen h5 down the h-file both reach the
  // squares around g1, from Black's own half: 6 * 20 * 128 / 256 = 60.
  EXPECT_EQ(king_attack_of("4k1r1/8/8/7q/8/8/6P1/6K1 w - - 0 1", WHITE), 60);
  // The queen one rank lower stands in White's half: 68 * 51 / 256 = 13 more.
  EXPECT_EQ(king_attack_of("4k1r1/8/8/8/7q/8/6P1/6K1 w - - 0 1", WHITE), 13 + 60);
  // A single attacker is no attack.
  EXPECT_EQ(king_attack_of("4k3/8/8/7q/8/8/6P1/6K1 w - - 0 1", WHITE), 0);
  // The rook blocked on g4 by its own bishop gets no nearer than three
  // squares, so only the queen attacks; the bishop counts for being in
  // White's half: 34 * 51 / 256 = 6.
  EXPECT_EQ(king_attack_of("4k1r1/8/8/7q/6b1/8/6P1/6K1 w - - 0 1", WHITE), 6);
  // Without a queen there is no king danger at all.
  EXPECT_EQ(king_attack_of("4k1r1/8/8/7r/8/8/6P1/6K1 w - - 0 1", WHITE), 0);
  // A knight reaching the king's zone (f3 to h2) counts by its jump; it also
  // stands in White's half.
  EXPECT_EQ(king_attack_of("4k3/8/8/7q/8/5n2/6P1/6K1 w - - 0 1", WHITE), 34 * 51 / 256 + 5 * 20 * 128 / 256);
}

TEST_F(EvalTest, KingAttackOptionScalesTheSeveralAttackersPart) {
  const char* fen = "4k1r1/8/8/8/7q/8/6P1/6K1 w - - 0 1";
  eval_test_set_option("King Attack", "0");
  EXPECT_EQ(king_attack_of(fen, WHITE), 13);
  eval_test_set_option("King Attack", "200");
  EXPECT_EQ(king_attack_of(fen, WHITE), 13 + 120);
  EvalTrace t = trace_of(fen);
  EXPECT_EQ(t.term[TERM_KING_ATTACK].op, -133);
  EXPECT_EQ(t.term[TERM_KING_ATTACK].eg, 0);
}

TEST_F(EvalTest, KingAttackCurvesEndFlatForManyPromotedPieces) {
  // Nine queens in White's half weigh 36, past the end of the sum curve:
  // the curve's last value applies, 189 * 152 / 256.
  const char* fen = "k7/8/8/8/qqqqqqqq/8/8/4K2q w - - 0 1";
  eval_test_set_option("King Attack", "0");
  EXPECT_EQ(king_attack_of(fen, WHITE), 189 * 152 / 256);
  eval_test_set_option("King Attack", "100");
  EXPECT_GT(king_attack_of(fen, WHITE), 189 * 152 / 256);
}

// The king attack reads its zone walks from tables built once; over random
// play-outs it must give what the square-by-square walks give.
TEST_F(EvalTest, KingAttackMatchesTheSquareBySquareWalks) {
  int attacked = 0;
  int n = for_random_positions(6, [&](Position& pos, const std::string& fen) {
    MaterialInfo mat;
    material_compute(mat, pos);
    EvalTerm side[2];
    int op = 0;
    eval_king_attack(pos, mat, op, side);
    for (Colour c = WHITE; c <= BLACK; c++) {
      int expected = (mat.cflags[c] & CF_KING_DANGER) ? king_attack_by_walks(pos, c) : 0;
      ASSERT_EQ(-side[c].op, expected) << fen << " colour " << c;
      attacked += expected > 0;
    }
  });
  EXPECT_GT(n, 1000);
  EXPECT_GT(attacked, 100);  // the play-outs reach attacked kings
}

// The same on sparse random boards whose defending king stands mostly on an
// edge or in a corner: there the zone reaches past the board, and a walk
// that crosses a whole ray ends on a cell beside the board, which counts
// for a queen within two squares of the king and for the others within one.
// The attacker has a queen and one to four more pieces, the defender its
// king and a few pawns; the defender is to move, so its king may stand in
// check.
TEST_F(EvalTest, KingAttackMatchesTheWalksWithTheKingOnTheEdge) {
  std::mt19937 rng(20261222);
  auto pos = std::make_unique<Position>();
  int attacked = 0;
  for (int i = 0; i < 6000; i++) {
    Colour c = i & 1, o = c ^ 1;  // c defends
    board_from_fen(*pos, c == WHITE ? "7k/8/8/8/8/8/8/K7 w - - 0 1" : "7k/8/8/8/8/8/8/K7 b - - 0 1");
    for (int s64 = 0; s64 < 64; s64++) pos->cells[square_from_64[s64]] = EMPTY;
    bool taken[64] = {};
    auto place = [&](int s64, Piece p) {
      taken[s64] = true;
      pos->cells[square_from_64[s64]] = static_cast<uint8_t>(p);
    };
    auto free_square = [&](int lo, int hi) {
      int s64;
      do s64 = lo + static_cast<int>(rng() % (hi - lo)); while (taken[s64]);
      return s64;
    };
    // The king on an edge (three times in four), else anywhere.
    int k = free_square(0, 64);
    if (rng() % 4 != 0) {
      int along = static_cast<int>(rng() % 8), edge = static_cast<int>(rng() % 4);
      k = edge == 0 ? along : edge == 1 ? 56 + along : edge == 2 ? 8 * along : 8 * along + 7;
    }
    place(k, KING_FLAG | (c + 1));
    // The enemy king apart from it.
    int ek;
    do ek = free_square(0, 64); while (std::abs(ek % 8 - k % 8) <= 1 && std::abs(ek / 8 - k / 8) <= 1);
    place(ek, KING_FLAG | (o + 1));
    const Piece kinds[4] = {WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT};
    place(free_square(0, 64), WHITE_QUEEN - WHITE + o);
    for (int extra = 1 + static_cast<int>(rng() % 4); extra > 0; extra--)
      place(free_square(0, 64), kinds[rng() % 4] - WHITE + o);
    // The defender's pawns on ranks 2 to 7, none attacking the enemy king.
    for (int pawns = static_cast<int>(rng() % 4); pawns > 0; pawns--) {
      int p = free_square(8, 56);
      int front = p + (c == WHITE ? 8 : -8);
      if ((p % 8 > 0 && front - 1 == ek) || (p % 8 < 7 && front + 1 == ek)) continue;
      place(p, PAWN_OF[c]);
    }
    ASSERT_TRUE(board_init_list(*pos));
    MaterialInfo mat;
    material_compute(mat, *pos);
    ASSERT_TRUE(mat.cflags[c] & CF_KING_DANGER);
    EvalTerm side[2];
    int op = 0;
    eval_king_attack(*pos, mat, op, side);
    char fen[128];
    board_to_fen(*pos, fen, sizeof fen);
    int expected = king_attack_by_walks(*pos, c);
    ASSERT_EQ(-side[c].op, expected) << fen;
    attacked += expected > 0;
  }
  EXPECT_GT(attacked, 1000);
}

// Without pawns every square is safe, so mobility with pawn holes (which
// walks each ray and jump square by square) and plain mobility (which counts
// a piece's squares from occupancy sets) must agree exactly.
TEST_F(EvalTest, MobilityFromOccupancySetsMatchesTheWalks) {
  auto bare = std::make_unique<Position>();
  int n = 0;
  for_random_positions(6, [&](Position& pos, const std::string& fen) {
    *bare = pos;
    for (Square s = 0; s < 256; s++)
      if (piece_is_pawn(bare->cells[s])) bare->cells[s] = EMPTY;
    if (!board_init_list(*bare)) return;
    MaterialInfo mat;
    PawnInfo pawns;
    material_compute(mat, *bare);
    pawn_compute(pawns, *bare);
    EvalTerm plain[2], walked[2];
    int op1 = 0, eg1 = 0, op2 = 0, eg2 = 0;
    eval_mobility(*bare, mat, pawns, op1, eg1, plain);
    eval_mobility_holes(*bare, mat, pawns, op2, eg2, walked);
    for (Colour c = WHITE; c <= BLACK; c++) {
      ASSERT_EQ(plain[c].op, walked[c].op) << fen;
      ASSERT_EQ(plain[c].eg, walked[c].eg) << fen;
    }
    n++;
  });
  EXPECT_GT(n, 1000);
}

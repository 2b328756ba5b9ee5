// Pawn-structure records: doubled, isolated, backward and candidate pawns,
// passed files, second-rank flags and the single-pawn square.
#include "eval_fixture.h"

namespace {

PawnInfo pawns_of(const std::string& fen) {
  auto pos = position_from(fen);
  PawnInfo info;
  pawn_compute(info, *pos);
  return info;
}

// The pawn record worked out pawn by pawn from the rules, looking at the
// board square by square: the judge of pawn_compute on many positions.
struct JudgedPawns {
  int opening, endgame;
  int flags[2], passed_files[2], single_pawn[2];
  int candidates, backward;  // how many of each the position has
};

JudgedPawns judge_pawns(const Position& pos) {
  // has(c, o, f, r): a pawn of colour o on file f (0..7) and rank r (0..7)
  // counted from c's side of the board.
  auto has = [&](Colour c, Colour o, int f, int r) {
    if (f < 0 || f > 7 || r < 0 || r > 7) return false;
    int rank = c == WHITE ? r : 7 - r;
    return pos.cells[square_make(FILE_A + f, RANK_1 + rank)] == (o == WHITE ? WHITE_PAWN : BLACK_PAWN);
  };
  // How many pawns of o stand on the files beside f at ranks lo .. hi.
  auto beside = [&](Colour c, Colour o, int f, int lo, int hi) {
    int n = 0;
    for (int r = lo; r <= hi; r++) n += has(c, o, f - 1, r) + has(c, o, f + 1, r);
    return n;
  };
  // The passed-pawn rank factor, by rank counted from the pawn's side.
  const int factor[8] = {0, 0, 0, 26, 77, 154, 256, 0};
  JudgedPawns j{};
  int op[2] = {0, 0}, eg[2] = {0, 0};
  for (Colour c = WHITE; c <= BLACK; c++) {
    Colour o = c ^ 1;
    int files = 0, rear = 8, front = -1;
    for (int f = 0; f < 8; f++)
      for (int r = 0; r < 8; r++) {
        if (!has(c, c, f, r)) continue;
        files |= 1 << f;
        if (r == 1) j.flags[c] = PF_SECOND_RANK;
        bool doubled = false, open = true, isolated = true, passed;
        for (int x = 0; x < r; x++) doubled |= has(c, c, f, x);
        for (int x = r + 1; x < 8; x++) open &= !has(c, c, f, x) && !has(c, o, f, x);
        isolated = beside(c, c, f, 0, 7) == 0;
        passed = open && beside(c, o, f, r + 1, 7) == 0;
        bool backward = false;
        if (!isolated && beside(c, c, f, 0, r) == 0) {
          bool front1 = has(c, c, f, r + 1) || has(c, o, f, r + 1);
          bool front2 = front1 || has(c, c, f, r + 2) || has(c, o, f, r + 2);
          if (beside(c, c, f, r + 1, r + 1))
            backward = front1 || beside(c, o, f, r + 1, r + 2);
          else if (r == 1 && beside(c, c, f, r + 2, r + 2))
            backward = front2 || beside(c, o, f, r + 1, r + 3);
          else
            backward = true;
        }
        if (doubled) op[c] -= 10, eg[c] -= 20;
        if (isolated) op[c] -= open ? 20 : 10, eg[c] -= 20;
        if (backward) op[c] -= open ? 16 : 8, eg[c] -= 10, j.backward++;
        if (passed) j.passed_files[c] |= 1 << f;
        if (open && !passed) {
          int support = beside(c, c, f, 0, r) - beside(c, o, f, r + 1, 7);
          int immediate = beside(c, c, f, r - 1, r - 1) - beside(c, o, f, r + 1, r + 1);
          if (support >= 0 && immediate >= 0) {
            op[c] += 5 + (50 * factor[r] + 128) / 256, eg[c] += 10 + (100 * factor[r] + 128) / 256;
            j.candidates++;
          }
        }
      }
    // All pawns on one file, the rearmost without an enemy pawn ahead of it
    // beside its file: the square of the front one.
    if (files != 0 && (files & (files - 1)) == 0) {
      int f = __builtin_ctz(files);
      for (int r = 0; r < 8; r++)
        if (has(c, c, f, r)) rear = std::min(rear, r), front = std::max(front, r);
      if (beside(c, o, f, rear + 1, 7) == 0) j.single_pawn[c] = (RANK_1 + front) * 16 + FILE_A + f;
    }
  }
  j.opening = op[WHITE] - op[BLACK];
  j.endgame = eg[WHITE] - eg[BLACK];
  return j;
}

void expect_judged(const Position& pos, const std::string& fen) {
  PawnInfo info;
  pawn_compute(info, pos);
  JudgedPawns j = judge_pawns(pos);
  ASSERT_EQ(info.opening, j.opening) << fen;
  ASSERT_EQ(info.endgame, j.endgame) << fen;
  for (Colour c = WHITE; c <= BLACK; c++) {
    ASSERT_EQ(info.flags[c], j.flags[c]) << fen;
    ASSERT_EQ(info.passed_files[c], j.passed_files[c]) << fen;
    ASSERT_EQ(info.single_pawn[c], j.single_pawn[c]) << fen;
  }
}

}  // namespace

// Pawns scattered at random over ranks 2 to 7 make every rule meet every
// neighbour: open and closed files, the board's edge files, pawns one, two
// and three ranks apart, candidates supported or outnumbered. Positions of
// random games add the structures play produces.
TEST_F(EvalTest, PawnRecordsMatchTheRulesPawnByPawn) {
  std::mt19937 rng(7);
  int candidates = 0, backward = 0;
  for (int n = 0; n < 4000; n++) {
    char board[64];
    std::fill(board, board + 64, '.');
    board[4] = 'K';  // e1
    board[60] = 'k';  // e8
    int pawns = static_cast<int>(rng() % 17);
    for (int i = 0; i < pawns; i++) {
      int s = 8 + static_cast<int>(rng() % 48);
      if (board[s] == '.') board[s] = (rng() & 1) ? 'P' : 'p';
    }
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
      int empty = 0;
      for (int file = 0; file < 8; file++) {
        char x = board[8 * rank + file];
        if (x == '.') {
          empty++;
          continue;
        }
        if (empty) fen += static_cast<char>('0' + empty), empty = 0;
        fen += x;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      if (rank) fen += '/';
    }
    fen += " w - - 0 1";
    auto pos = position_from(fen);
    expect_judged(*pos, fen);
    JudgedPawns j = judge_pawns(*pos);
    candidates += j.candidates;
    backward += j.backward;
  }
  // The random boards did meet the rare rules, many times over.
  EXPECT_GT(candidates, 500);
  EXPECT_GT(backward, 500);
  for_random_positions(2, [&](Position& pos, const std::string& fen) { expect_judged(pos, fen); });
}

TEST_F(EvalTest, PawnRecords) {
  struct Row {
    const char* what;
    const char* fen;
    int opening, endgame;
    int passed_white, passed_black;
    int single_white, single_black;
  };
  const Row rows[] = {
      {"start position", START_FEN, 0, 0, 0, 0, 0, 0},
      // Isolated on an open file, passed, alone on its file: 7 * 16 + 8.
      {"lone e4", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", -20, -20, 16, 0, 120, 0},
      // e3 is doubled and isolated on an open file, e2 isolated behind it.
      {"e2 and e3", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -40, -60, 16, 0, 6 * 16 + 8, 0},
      // Nothing wrong with White; d6 is isolated on a file d4 closes.
      {"d4 e3 against d6", "4k3/8/3p4/8/3P4/4P3/8/4K3 w - - 0 1", 10, 20, 0, 0, 0, 0},
      // d4 is open and its one own neighbour (c4) matches the one enemy
      // guard (c6): a candidate, +(5 + 5) / +(10 + 10); c6 is isolated behind c4.
      {"candidate d4", "4k3/8/2p5/8/2PP4/8/8/4K3 w - - 0 1", 20, 40, 0, 0, 0, 0},
      // d3 cannot advance to e4's level because c5 watches d4: backward on
      // an open file; e4 is passed; c5 isolated and open.
      {"backward d3", "4k3/8/8/2p5/4P3/3P4/8/4K3 w - - 0 1", 4, 10, 16, 0, 0, 0},
      // From its second rank d2 has e4 two ranks ahead, but c5 watches the
      // squares it must cross: still backward.
      {"backward d2", "4k3/8/8/2p5/4P3/8/3P4/4K3 w - - 0 1", 4, 10, 16, 0, 0, 0},
      // Black's lone a-pawn on its fourth rank (relative rank16 7), nothing ahead.
      {"black a5", "4k3/8/8/p7/8/8/8/4K3 w - - 0 1", 20, 20, 0, 1, 0, 7 * 16 + 4},
      // A single file with an enemy pawn ahead on a neighbouring file: no square.
      {"guarded single file", "4k3/8/1p6/8/8/8/P7/4K3 w - - 0 1", 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PawnInfo p = pawns_of(r.fen);
    EXPECT_EQ(p.opening, r.opening);
    EXPECT_EQ(p.endgame, r.endgame);
    EXPECT_EQ(p.passed_files[WHITE], r.passed_white);
    EXPECT_EQ(p.passed_files[BLACK], r.passed_black);
    EXPECT_EQ(p.single_pawn[WHITE], r.single_white);
    EXPECT_EQ(p.single_pawn[BLACK], r.single_black);
  }
}

TEST_F(EvalTest, SecondRankFlags) {
  PawnInfo start = pawns_of(START_FEN);
  EXPECT_EQ(start.flags[WHITE], PF_SECOND_RANK);
  EXPECT_EQ(start.flags[BLACK], PF_SECOND_RANK);
  PawnInfo advanced = pawns_of("4k3/p7/8/8/8/2P5/8/4K3 w - - 0 1");
  EXPECT_EQ(advanced.flags[WHITE], 0);
  EXPECT_EQ(advanced.flags[BLACK], PF_SECOND_RANK);
}

TEST_F(EvalTest, PawnStructureWeightScalesTheScores) {
  const char* fen = "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1";
  eval_test_set_option("Pawn Structure", "50");
  PawnInfo half = pawns_of(fen);
  EXPECT_EQ(half.opening, -20);
  EXPECT_EQ(half.endgame, -30);
  eval_test_set_option("Pawn Structure", "200");
  PawnInfo twice = pawns_of(fen);
  EXPECT_EQ(twice.opening, -80);
  EXPECT_EQ(twice.endgame, -120);
  // Passed files and flags do not depend on the weight.
  EXPECT_EQ(twice.passed_files[WHITE], 16);
}

TEST_F(EvalTest, PawnProbeReturnsTheComputedRecord) {
  auto pos = position_from("4k3/8/2p5/8/2PP4/8/8/4K3 w - - 0 1");
  PawnInfo computed, probed, again;
  pawn_compute(computed, *pos);
  pawn_probe(probed, *pos, 0);
  pawn_probe(again, *pos, 0);
  EXPECT_EQ(probed.lock, static_cast<uint32_t>(pos->pawn_key >> 32));
  EXPECT_EQ(pawn_cache[0].table[pos->pawn_key & 16383].lock, probed.lock);
  EXPECT_EQ(again.opening, computed.opening);
  EXPECT_EQ(again.endgame, computed.endgame);
  // Without pawns the key is 0 and the all-zero record is the right one.
  auto bare = position_from("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(bare->pawn_key, 0u);
  PawnInfo none;
  pawn_probe(none, *bare, 0);
  EXPECT_EQ(none.opening, 0);
  EXPECT_EQ(none.passed_files[WHITE] | none.passed_files[BLACK], 0);
}

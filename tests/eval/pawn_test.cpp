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

}  // namespace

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

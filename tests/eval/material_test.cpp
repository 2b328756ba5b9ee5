// Material records: endgame codes, flags, multipliers, phase and balance,
// and the per-thread cache in front of them.
#include <string>

#include "eval_fixture.h"

namespace {

// A position with the kings on e1 and e8, White's men on a3, b3, c3, ... and
// Black's on a6, b6, c6, ... (no man gives check from there).
std::string men_fen(const std::string& white, const std::string& black) {
  std::string rank3(8, '.'), rank6(8, '.');
  for (size_t i = 0; i < white.size(); i++) rank3[i] = white[i];
  for (size_t i = 0; i < black.size(); i++) rank6[i] = black[i];
  auto row = [](const std::string& r) {
    std::string out;
    int empty = 0;
    for (char ch : r) {
      if (ch == '.') {
        empty++;
        continue;
      }
      if (empty) out.push_back(static_cast<char>('0' + empty));
      empty = 0;
      out.push_back(ch);
    }
    if (empty) out.push_back(static_cast<char>('0' + empty));
    return out;
  };
  return "4k3/8/" + row(rank6) + "/8/8/" + row(rank3) + "/8/4K3 w - - 0 1";
}

MaterialInfo material_of(const std::string& fen) {
  auto pos = position_from(fen);
  MaterialInfo info;
  material_compute(info, *pos);
  return info;
}

}  // namespace

TEST_F(EvalTest, StartPositionMaterialRecord) {
  MaterialInfo m = material_of(START_FEN);
  EXPECT_EQ(m.opening, 0);
  EXPECT_EQ(m.endgame, 0);
  EXPECT_EQ(m.phase, 0);
  EXPECT_EQ(m.mul[WHITE], 16);
  EXPECT_EQ(m.mul[BLACK], 16);
  EXPECT_EQ(m.recog, 0);
  EXPECT_EQ(m.flags, 0);
  EXPECT_EQ(m.cflags[WHITE], CF_KING_DANGER);
  EXPECT_EQ(m.cflags[BLACK], CF_KING_DANGER);
}

TEST_F(EvalTest, EveryEndgameCodeHasItsMaterialSet) {
  struct Row {
    const char* white;
    const char* black;
    int code;
  };
  const Row rows[] = {
      {"", "", 1},      {"B", "", 2},     {"", "b", 3},     {"N", "", 4},     {"", "n", 5},     {"P", "", 6},
      {"", "p", 7},     {"Q", "q", 8},    {"Q", "p", 9},    {"P", "q", 10},   {"R", "r", 11},   {"R", "p", 12},
      {"P", "r", 13},   {"B", "b", 14},   {"B", "p", 15},   {"P", "b", 16},   {"BP", "", 17},   {"", "bp", 18},
      {"N", "n", 19},   {"N", "p", 20},   {"P", "n", 21},   {"NP", "", 22},   {"", "np", 23},   {"RP", "r", 24},
      {"R", "rp", 25},  {"BP", "b", 26},  {"B", "bp", 27},
      // Anything else has no code.
      {"R", "", 0},     {"Q", "", 0},     {"NN", "", 0},    {"PP", "", 0},    {"BB", "b", 0},   {"RP", "rp", 0},
      {"Q", "r", 0},    {"NP", "n", 0},   {"BN", "", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(material_of(men_fen(r.white, r.black)).recog, r.code) << r.white << " v " << r.black;
}

TEST_F(EvalTest, MaterialRecordsOfSmallEndings) {
  struct Row {
    const char* white;
    const char* black;
    int recog, flags, mul_white, mul_black, phase, opening, endgame;
  };
  const Row rows[] = {
      // A lone knight cannot win; the bare king "wins" at 2 by the generic rule.
      {"N", "", 4, MAT_DRAWISH, 0, 2, 245, 345, 335},
      // Two knights cannot force mate, unless the defender has a pawn to
      // unblock the stalemate; a piece up earns the exchange bonus.
      {"NN", "", 0, 0, 0, 2, 235, 705, 685},
      {"NN", "p", 0, 0, 1, 8, 235, 630, 590},
      {"R", "r", 11, 0, 0, 0, 213, 0, 0},
      {"Q", "q", 8, 0, 0, 0, 171, 0, 0},
      {"PPP", "pp", 0, 0, 16, 16, 256, 75, 95},
      {"B", "b", 14, MAT_DRAWISH | MAT_OPPOSITE_BISHOPS, 0, 0, 235, 0, 0},
      {"P", "", 6, MAT_DRAWISH, 16, 2, 256, 75, 95},
      {"BP", "", 17, MAT_DRAWISH, 16, 2, 245, 435, 445},
      {"R", "p", 12, 0, 16, 8, 235, 470, 450},
      // Two bishops against bishop and knight: only the bishop pair counts.
      {"BB", "bn", 0, 0, 2, 2, 213, 50, 70},
      // A rook against a bishop rarely wins without pawns.
      {"R", "b", 0, 0, 2, 0, 224, 185, 195},
      // Opposite-coloured bishop hint: bishops only, pawns at most two apart.
      {"BPPP", "bp", 0, MAT_OPPOSITE_BISHOPS, 16, 4, 235, 150, 190},
      {"BPPPP", "bp", 0, 0, 16, 4, 235, 225, 285},
      {"BNP", "b", 0, 0, 16, 0, 224, 435, 445},
  };
  for (const Row& r : rows) {
    MaterialInfo m = material_of(men_fen(r.white, r.black));
    SCOPED_TRACE(std::string(r.white) + " v " + r.black);
    EXPECT_EQ(m.recog, r.recog);
    EXPECT_EQ(m.flags, r.flags);
    EXPECT_EQ(m.mul[WHITE], r.mul_white);
    EXPECT_EQ(m.mul[BLACK], r.mul_black);
    EXPECT_EQ(m.phase, r.phase);
    EXPECT_EQ(m.opening, r.opening);
    EXPECT_EQ(m.endgame, r.endgame);
  }
}

TEST_F(EvalTest, WinChanceMultipliersWithOnePawn) {
  struct Row {
    const char* white;
    const char* black;
    int mul_white;
  };
  const Row rows[] = {
      {"BP", "n", 4},   // a minor piece and a pawn against a minor piece
      {"NNP", "b", 4},  // two knights and a pawn
      {"RP", "b", 16},
      {"RP", "nb", 8},  // not more than the defender's pieces
      {"RP", "r", 16},
      {"BP", "r", 4},
      {"RP", "rb", 8},
      {"QP", "rr", 16},  // not less material than the defender
      {"BB", "n", 8},    // two bishops against a knight, no pawns
      {"Q", "r", 16},
  };
  for (const Row& r : rows)
    EXPECT_EQ(material_of(men_fen(r.white, r.black)).mul[WHITE], r.mul_white) << r.white << " v " << r.black;
}

TEST_F(EvalTest, ColourFlags) {
  struct Row {
    const char* white;
    const char* black;
    int white_flags, black_flags;
  };
  const Row rows[] = {
      {"BP", "r", CF_PAWNS_ONLY | CF_BISHOP_PAWNS, 0},
      {"BBP", "r", CF_PAWNS_ONLY, 0},
      {"P", "", CF_PAWNS_ONLY, 0},  // no bishop-pawn flag: the opponent has no piece
      {"NP", "b", CF_KNIGHT_PAWN, 0},
      {"NP", "", 0, 0},
      {"NPP", "b", 0, 0},
      {"QR", "", 0, CF_KING_DANGER},
      {"Q", "n", 0, 0},  // a queen alone does not endanger the king
      {"N", "qb", CF_KING_DANGER, 0},
  };
  for (const Row& r : rows) {
    MaterialInfo m = material_of(men_fen(r.white, r.black));
    EXPECT_EQ(m.cflags[WHITE], r.white_flags) << r.white << " v " << r.black;
    EXPECT_EQ(m.cflags[BLACK], r.black_flags) << r.white << " v " << r.black;
  }
}

TEST_F(EvalTest, ExchangeBonusGoesToTheSideAheadInPiecesWithMorePawns) {
  // Rook against knight, five pawns against four: White qualifies.
  MaterialInfo ahead = material_of("4k3/8/npppp3/8/8/RPPPPP2/8/4K3 w - - 0 1");
  EXPECT_EQ(ahead.opening, 530 - 345 + 75 + 15);
  EXPECT_EQ(ahead.endgame, 530 - 335 + 95 + 15);
  // With equal pawns the smaller surplus does not qualify.
  MaterialInfo level = material_of("4k3/8/npppp3/8/8/RPPPP3/8/4K3 w - - 0 1");
  EXPECT_EQ(level.opening, 530 - 345);
  EXPECT_EQ(level.endgame, 530 - 335);
  // A whole piece up always qualifies, whatever the pawns; Black's side too.
  MaterialInfo piece_up = material_of(men_fen("P", "rpp"));
  EXPECT_EQ(piece_up.opening, 75 - 530 - 150 - 15);
  EXPECT_EQ(piece_up.endgame, 95 - 530 - 190 - 15);
}

TEST_F(EvalTest, ExchangeBonusWithTwoKnightsMore) {
  // A side whose surplus is made of knights while the other side has almost
  // none (N2: two knights more than the opponent's knights plus one) trades
  // down less happily. Pieces 345 (minor), 530 (rook); bonus 15.
  struct Row {
    const char* what;
    const char* white;
    const char* black;
    int opening, endgame;
  } rows[] = {
      // A minor piece up (690 against 345: more than 300 ahead, less than
      // 500), one pawn more. Knights 2 against 1 is not N2: the bonus.
      {"two knights against one", "NNPP", "np", 75 + 345 + 15, 95 + 335 + 15},
      // Against no knight it is N2, and the pawns do not make up for it.
      {"two knights against a bishop", "NNPP", "bp", 75 + 345, 95 + 335},
      // 1035 against 875 (more than 100 ahead, up to 300): not N2, the
      // opponent has fewer pieces, one pawn more: the bonus.
      {"two knights and bishop against knight and rook", "NNBP", "nr", 75 + 690 - 530 + 15, 95 + 670 - 530 + 15},
      // N2 (three knights against none) with a pawn lead below two: none.
      {"three knights against bishop and rook", "NNNP", "br", 75 + 690 - 530, 95 + 670 - 530},
  };
  for (const Row& r : rows) {
    MaterialInfo info = material_of(men_fen(r.white, r.black));
    EXPECT_EQ(info.opening, r.opening) << r.what;
    EXPECT_EQ(info.endgame, r.endgame) << r.what;
  }
}

TEST_F(EvalTest, MaterialOptionsScaleTheRecord) {
  const std::string fen = men_fen("BBR", "r");  // bishop pair and a surplus of two pieces
  MaterialInfo m = material_of(fen);
  EXPECT_EQ(m.opening, 690 + 50 + 15);
  EXPECT_EQ(m.endgame, 670 + 70 + 15);
  eval_test_set_option("Exchange Bonus", "50");
  eval_test_set_option("Bishop Pair Opening", "100");
  eval_test_set_option("Bishop Pair Endgame", "0");
  m = material_of(fen);
  EXPECT_EQ(m.opening, 690 + 100 + 50);
  EXPECT_EQ(m.endgame, 670 + 0 + 50);
  eval_test_set_option("Material", "50");
  m = material_of(fen);
  EXPECT_EQ(m.opening, (690 + 100 + 50) / 2);
  EXPECT_EQ(m.endgame, (670 + 50) / 2);
  eval_test_set_option("Material", "0");
  m = material_of(fen);
  EXPECT_EQ(m.opening, 0);
  EXPECT_EQ(m.endgame, 0);
  // Phase, codes and multipliers do not depend on the weights.
  EXPECT_EQ(m.phase, 192);
  EXPECT_EQ(m.mul[WHITE], 16);
}

TEST_F(EvalTest, MaterialProbeStoresAndReturnsTheComputedRecord) {
  auto pos = position_from("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  MaterialInfo computed, probed, again;
  material_compute(computed, *pos);
  material_probe(probed, *pos, 0);
  EXPECT_EQ(probed.lock, static_cast<uint32_t>(pos->material_key >> 32));
  const MaterialInfo& slot = material_cache[0].table[pos->material_key & 255];
  EXPECT_EQ(slot.lock, probed.lock);
  EXPECT_EQ(slot.opening, computed.opening);
  material_probe(again, *pos, 0);
  EXPECT_EQ(again.opening, computed.opening);
  EXPECT_EQ(again.phase, computed.phase);
  EXPECT_EQ(again.cflags[WHITE], computed.cflags[WHITE]);
}

TEST_F(EvalTest, CachesAreSizedAndZeroedPerThread) {
  thread_count = 3;
  pawn_tables_reset();
  pawn_tables_alloc();
  material_tables_reset();
  material_tables_alloc();
  for (ThreadId t = 0; t < 3; t++) {
    ASSERT_NE(material_cache[t].table, nullptr);
    EXPECT_EQ(material_cache[t].size, 256);
    EXPECT_EQ(material_cache[t].mask, 255);
    ASSERT_NE(pawn_cache[t].table, nullptr);
    EXPECT_EQ(pawn_cache[t].size, 16384);
    EXPECT_EQ(pawn_cache[t].mask, 16383);
    for (int i = 0; i < 256; i++) ASSERT_EQ(material_cache[t].table[i].lock, 0u);
  }
  EXPECT_EQ(material_cache[3].table, nullptr);
  EXPECT_EQ(pawn_cache[3].table, nullptr);
  // Each thread fills only its own table.
  auto pos = position_from(START_FEN);
  MaterialInfo m;
  material_probe(m, *pos, 2);
  EXPECT_EQ(material_cache[2].table[pos->material_key & 255].lock, m.lock);
  EXPECT_EQ(material_cache[0].table[pos->material_key & 255].lock, 0u);
}

// Weights from percent options, the piece-square table and the constant
// tables of the evaluation terms.
#include <cstring>

#include "board/geometry.h"
#include "eval_fixture.h"

namespace {

// Numbers the squares 0 to 63 by rank, with a1 = 0, h1 = 7 and a8 = 56; d4 is 3 * 8 + 3 = 27. XOR
// with 56 mirrors the rank and keeps the file.
int sq64(const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); }
// Phase 0 is the opening value and phase 1 the endgame value.
int pst(int piece, const char* square, int phase) { return pst_table[piece][sq64(square)][phase]; }

}  // namespace

// The conversion rounds to the nearest 256th: 1 percent is 2.56 and becomes 3.
TEST_F(EvalTest, PercentBecomesWeightIn256ths) {
  EXPECT_EQ(weight_from_percent(100), 256);
  EXPECT_EQ(weight_from_percent(50), 128);
  EXPECT_EQ(weight_from_percent(0), 0);
  EXPECT_EQ(weight_from_percent(200), 512);
  EXPECT_EQ(weight_from_percent(1), 3);  // (256 + 50) / 100
  // Scaling truncates toward zero on both sides.
  EXPECT_EQ(weight_scale(-10, 128), -5);
  // -3 * 128 / 256 is -1.5 and must give -1. An arithmetic shift would round down to -2, and a
  // penalty would then no longer be the exact negative of the matching bonus.
  EXPECT_EQ(weight_scale(-3, 128), -1);
  EXPECT_EQ(weight_scale(3, 128), 1);
}

TEST_F(EvalTest, DefaultOptionsGiveFullWeights) {
  for (int w : {weight_material, weight_pst, weight_pawn_structure, weight_king_safety, weight_passed_pawns,
                weight_piece_activity, weight_king_attack})
    EXPECT_EQ(w, 256);
  // From here on the values are plain amounts, not percentages turned into 256ths.
  EXPECT_EQ(exchange_bonus, 15);
  EXPECT_EQ(bishop_pair_opening, 50);
  EXPECT_EQ(bishop_pair_endgame, 70);
  EXPECT_EQ(king_centre_endgame, 5);
  EXPECT_EQ(king_escape_endgame, 2);
  EXPECT_FALSE(pawn_holes);
}

TEST_F(EvalTest, PieceSquareEntriesWithDefaultOptions) {
  struct Row {
    int piece;
    const char* square;
    int phase;
    int value;
  };
  // The king's endgame entries add two parts: a1 is 5 * -6 for the centre and 2 * -3 for the
  // escape option, together -36, and d4 is 5 * 7 = 35. The knight's corners differ between ranks 1
  // and 8, so a table read upside down would show.
  const Row rows[] = {
      {INDEX_WK, "a1", 1, -36}, {INDEX_WK, "h1", 1, -36}, {INDEX_WK, "a8", 1, -36}, {INDEX_WK, "h8", 1, -36},
      {INDEX_WK, "d4", 1, 35},  {INDEX_WK, "e4", 1, 35},  {INDEX_WK, "d5", 1, 35},  {INDEX_WK, "e5", 1, 35},
      {INDEX_WN, "a8", 0, -135}, {INDEX_WN, "h8", 0, -135}, {INDEX_WN, "a1", 0, -50}, {INDEX_WN, "d5", 0, 20},
      {INDEX_WB, "a1", 0, -18}, {INDEX_WB, "d4", 0, 8},
      {INDEX_WP, "d4", 0, 25},  {INDEX_WP, "e3", 0, 15},  {INDEX_WP, "a2", 0, -15}, {INDEX_WP, "c7", 1, 3},
      {INDEX_WR, "d1", 0, 3},   {INDEX_WR, "a5", 0, -6},  {INDEX_WR, "d1", 1, 0},
      {INDEX_WQ, "d1", 0, -5},  {INDEX_WQ, "d2", 0, 0},   {INDEX_WQ, "a1", 1, -24}, {INDEX_WQ, "e5", 1, 8},
      {INDEX_WK, "g1", 0, 50},  {INDEX_WK, "e1", 0, 10},  {INDEX_WK, "e4", 0, -30},
  };
  for (const Row& r : rows)
    EXPECT_EQ(pst(r.piece, r.square, r.phase), r.value) << "piece " << r.piece << " on " << r.square;
}

// White pieces have the even indices, each followed by its black counterpart. Black entries carry
// the opposite sign, so adding up the entries of all pieces gives White's total minus Black's. For
// d4, 27 ^ 56 is 35, which is d5.
TEST_F(EvalTest, BlackEntriesMirrorWhiteOnes) {
  EXPECT_EQ(pst(INDEX_WP, "d4", 0), -pst(INDEX_BP, "d5", 0));
  for (int piece = 0; piece < 12; piece += 2)
    for (int s = 0; s < 64; s++)
      for (int phase = 0; phase < 2; phase++)
        ASSERT_EQ(pst_table[piece][s][phase], -pst_table[piece + 1][s ^ 56][phase]);
}

TEST_F(EvalTest, PieceSquareOptionScalesOnlyPieceEntries) {
  int16_t before[12][64][2];
  // The copy must be taken before the option is set, because the change rewrites pst_table in
  // place.
  std::memcpy(before, pst_table, sizeof before);
  eval_test_set_option("Piece Square Tables", "0");
  // The OR of two integers is zero only if both are, so one comparison covers both phases.
  for (int piece : {INDEX_WN, INDEX_WB, INDEX_WR, INDEX_WQ, INDEX_BN, INDEX_BQ})
    for (int s = 0; s < 64; s++) EXPECT_EQ(pst_table[piece][s][0] | pst_table[piece][s][1], 0);
  // Pawns and kings follow options of their own, so this one must leave them exactly as they were.
  for (int piece : {INDEX_WP, INDEX_BP, INDEX_WK, INDEX_BK})
    for (int s = 0; s < 64; s++)
      for (int phase = 0; phase < 2; phase++) EXPECT_EQ(pst_table[piece][s][phase], before[piece][s][phase]);
  eval_test_set_option("Piece Square Tables", "200");
  EXPECT_EQ(pst(INDEX_WN, "a8", 0), -270);
  EXPECT_EQ(pst(INDEX_WB, "d4", 0), 16);
}

// Setting one option to zero isolates the other. At 15 the escape part is -3 * 15 in the corner,
// -1 * 15 on b1 and nothing on d4, while the centre part is 7 * 15 on d4. On a1 both add up to -90
// - 45 = -135.
TEST_F(EvalTest, KingEndgameEntriesFollowTheirTwoOptions) {
  eval_test_set_option("King Centre Endgame", "0");
  eval_test_set_option("King Escape Endgame", "0");
  for (int s = 0; s < 64; s++) EXPECT_EQ(pst_table[INDEX_WK][s][1], 0);
  eval_test_set_option("King Escape Endgame", "15");
  EXPECT_EQ(pst(INDEX_WK, "a1", 1), -45);
  EXPECT_EQ(pst(INDEX_WK, "b1", 1), -15);
  EXPECT_EQ(pst(INDEX_WK, "d4", 1), 0);
  eval_test_set_option("King Centre Endgame", "15");
  EXPECT_EQ(pst(INDEX_WK, "d4", 1), 105);
  EXPECT_EQ(pst(INDEX_WK, "a1", 1), 15 * -6 - 45);
}

TEST_F(EvalTest, KingSafetyScalesTheKingOpeningEntriesOnly) {
  eval_test_set_option("King Safety", "0");
  for (int s = 0; s < 64; s++) EXPECT_EQ(pst_table[INDEX_WK][s][0], 0);
  // The endgame entry keeps its default of 5 * 7, since it depends on the two king endgame options
  // and not on king safety.
  EXPECT_EQ(pst(INDEX_WK, "e4", 1), 35);
  eval_test_set_option("King Safety", "50");
  EXPECT_EQ(pst(INDEX_WK, "g1", 0), 25);
}

// Both phases of the pawn table follow this option: at 200 percent the default 25 on d4 becomes 50
// and the 3 on c7 becomes 6.
TEST_F(EvalTest, PawnStructureScalesThePawnEntries) {
  eval_test_set_option("Pawn Structure", "0");
  for (int s = 0; s < 64; s++) EXPECT_EQ(pst_table[INDEX_WP][s][0] | pst_table[INDEX_WP][s][1], 0);
  eval_test_set_option("Pawn Structure", "200");
  EXPECT_EQ(pst(INDEX_WP, "d4", 0), 50);
  EXPECT_EQ(pst(INDEX_WP, "c7", 1), 6);
}

// Unclamped, 100000 percent would be a weight of 256000, far beyond 16 bits. The limits seen here
// are 0 and 200 percent for a weight, 15 for the king centre and 50 for the exchange bonus.
TEST_F(EvalTest, OptionValuesOutsideTheirRangeAreClamped) {
  // The option table stores any text; the weights stay inside the range so
  // that no 16-bit table or record can overflow.
  eval_test_set_option("Material", "100000");
  EXPECT_EQ(weight_material, 512);
  eval_test_set_option("Material", "-5");
  EXPECT_EQ(weight_material, 0);
  eval_test_set_option("King Centre Endgame", "100000");
  EXPECT_EQ(king_centre_endgame, 15);
  eval_test_set_option("Exchange Bonus", "999");
  EXPECT_EQ(exchange_bonus, 50);
}

TEST_F(EvalTest, ConstantTables) {
  // The factor climbs from 26 at index 7 to 256 at index 10 and is zero at all other indices.
  const int factors[16] = {0, 0, 0, 0, 0, 0, 0, 26, 77, 154, 256, 0, 0, 0, 0, 0};
  for (int r = 0; r < 16; r++) EXPECT_EQ(PASSED_RANK_FACTOR[r], factors[r]);

  // A cell counts as a target when it is empty or holds an enemy man, the king included. Own men
  // and the border cells count zero.
  EXPECT_EQ(mobility_target[WHITE][EMPTY], 1);
  EXPECT_EQ(mobility_target[WHITE][EDGE], 0);
  EXPECT_EQ(mobility_target[WHITE][BLACK_KING], 1);
  EXPECT_EQ(mobility_target[WHITE][BLACK_PAWN], 1);
  EXPECT_EQ(mobility_target[WHITE][WHITE_PAWN], 0);
  EXPECT_EQ(mobility_target[BLACK][WHITE_QUEEN], 1);
  EXPECT_EQ(mobility_target[BLACK][BLACK_KNIGHT], 0);
  EXPECT_EQ(mobility_target[BLACK][EDGE], 0);

  EXPECT_EQ(king_attack_weight[WHITE_KNIGHT], 1);
  EXPECT_EQ(king_attack_weight[BLACK_BISHOP], 1);
  EXPECT_EQ(king_attack_weight[WHITE_ROOK], 2);
  EXPECT_EQ(king_attack_weight[BLACK_QUEEN], 4);
  EXPECT_EQ(king_attack_weight[WHITE_PAWN], 0);
  EXPECT_EQ(king_attack_weight[BLACK_KING], 0);

  // The index is the number of squares reached, so the tables end at the most a piece can have: 8
  // for a knight, 13 for a bishop, 14 for a rook.
  EXPECT_EQ(KNIGHT_MOBILITY[0], -16);
  EXPECT_EQ(KNIGHT_MOBILITY[8], 16);
  EXPECT_EQ(BISHOP_MOBILITY[13], 35);
  EXPECT_EQ(ROOK_MOBILITY_OPENING[14], 14);
  EXPECT_EQ(ROOK_MOBILITY_ENDGAME[0], -28);
  EXPECT_EQ(KNIGHT_OUTPOST[WHITE][sq64("d4")], 10);
  EXPECT_EQ(KNIGHT_OUTPOST[WHITE][sq64("c6")], 4);
  EXPECT_EQ(KNIGHT_OUTPOST[BLACK][sq64("c3")], 4);
  EXPECT_EQ(KNIGHT_OUTPOST[BLACK][sq64("e5")], 10);
  EXPECT_EQ(KNIGHT_OUTPOST[WHITE][sq64("c3")], 0);
  // Unlike the piece-square entries, the outpost bonus has the same sign for both colours; only
  // the rank is mirrored, so White's c6 matches Black's c3.
  for (int s = 0; s < 64; s++) EXPECT_EQ(KNIGHT_OUTPOST[WHITE][s], KNIGHT_OUTPOST[BLACK][s ^ 56]);
}

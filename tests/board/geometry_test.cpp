// Square numbering, piece tables, rank masks, distances and castle masks.
#include <gtest/gtest.h>

#include "board/geometry.h"
#include "support/test_support.h"

// Checks the board's lookup tables against fixed values and against each other. SetUp fills the
// tables before each test, so a test can run alone or in any order. A square is 16 * rank + file
// with playable ranks and files both running from 4 to 11, so a1 is 4 * 16 + 4 = 68 and h8 is 11 *
// 16 + 11 = 187.
class Geometry : public ::testing::Test {
 protected:
  void SetUp() override { test_init_tables(); }
};

TEST_F(Geometry, OnBoardTestAndSquareConversions) {
  for (int sq : {0, 67, 76, 83, 188, 255}) { EXPECT_FALSE(square_is_on_board(sq)) << sq; }
  for (int sq : {68, 75, 180, 187}) { EXPECT_TRUE(square_is_on_board(sq)) << sq; }
  EXPECT_EQ(square_to_64[68], 0);
  EXPECT_EQ(square_to_64[187], 63);
  EXPECT_EQ(square_to_64[76], -1);
  int on_board = 0;
  // Converting to 0..63 and back must return the same square; with the count of 64 this rules out
  // two squares sharing an index.
  for (int sq = 0; sq < 256; sq++) {
    if (!square_is_on_board(sq)) {
      EXPECT_EQ(square_to_64[sq], -1);
      continue;
    }
    on_board++;
    EXPECT_EQ(square_from_64[square_to_64[sq]], sq);
  }
  EXPECT_EQ(on_board, 64);
  EXPECT_TRUE(square_is_promotion[SQUARE_A8] && square_is_promotion[SQUARE_H1]);
  EXPECT_FALSE(square_is_promotion[SQUARE_A1 + 16]);
}

TEST_F(Geometry, PieceTables) {
  EXPECT_EQ(piece_to_12[EDGE], -1);
  EXPECT_EQ(piece_kind[EDGE], -1);
  EXPECT_EQ(piece_value[EDGE], 0);
  EXPECT_EQ(piece_value[EMPTY], 0);
  EXPECT_EQ(piece_value[3], -1);
  struct Row { Piece p; int idx, kind, value; char letter; };
  const Row rows[] = {{WHITE_PAWN, 0, 0, 100, 'P'},     {BLACK_PAWN, 1, 0, 100, 'p'},
                      {WHITE_KNIGHT, 2, 1, 325, 'N'},   {BLACK_KNIGHT, 3, 1, 325, 'n'},
                      {WHITE_BISHOP, 4, 2, 325, 'B'},   {BLACK_BISHOP, 5, 2, 325, 'b'},
                      {WHITE_ROOK, 6, 3, 500, 'R'},     {BLACK_ROOK, 7, 3, 500, 'r'},
                      {WHITE_QUEEN, 8, 4, 975, 'Q'},    {BLACK_QUEEN, 9, 4, 975, 'q'},
                      {WHITE_KING, 10, 5, 10000, 'K'},  {BLACK_KING, 11, 5, 10000, 'k'}};
  for (const Row& r : rows) {
    EXPECT_EQ(piece_to_12[r.p], r.idx);
    EXPECT_EQ(piece_kind[r.p], r.kind);
    EXPECT_EQ(piece_value[r.p], r.value);
    EXPECT_EQ(piece_letter(r.p), r.letter);
    // White indices are even and black ones odd, so the low bit is the colour.
    EXPECT_EQ(piece_colour(r.p), r.idx & 1);
  }
  EXPECT_EQ(piece_deltas[WHITE_PAWN], nullptr);
  // Two ranks down and one file left: 2 * -16 - 1 = -33.
  EXPECT_EQ(piece_deltas[BLACK_KNIGHT][0], -33);
  EXPECT_EQ(piece_deltas[WHITE_ROOK][1], -1);
}

TEST_F(Geometry, RankBitsAndMaskTables) {
  // An empty set still yields a rank in range, with first (11) above last (4).
  EXPECT_EQ(bits_first_rank[0], 11);
  EXPECT_EQ(bits_last_rank[0], 4);
  EXPECT_EQ(bits_reversed[1], 128);
  EXPECT_EQ(bits_count[255], 8);
  // Bit n stands for rank n + 4: 0x90 has bits 4 and 7, giving ranks 8 and 11.
  EXPECT_EQ(bits_first_rank[0x90], 8);
  EXPECT_EQ(bits_last_rank[0x90], 11);
  EXPECT_EQ(rank_bit_lt[4], 0);
  EXPECT_EQ(rank_bit_lt[11], 127);
  EXPECT_EQ(rank_bit_gt[4], 254);
  EXPECT_EQ(rank_bit_gt[11], 0);
  EXPECT_EQ(rank_bit_ahead1[11], 0);
  // Only rank 11 lies ahead of rank 10, so the second step adds no bit.
  EXPECT_EQ(rank_bit_ahead2[10], 128);
  EXPECT_EQ(rank_bit_ahead3[4], 2 | 4 | 8);
  for (int r = 4; r <= 11; r++) {
    EXPECT_EQ(rank_bit_le[r], rank_bit_lt[r] | rank_bit_eq[r]);
    EXPECT_EQ(rank_bit_ge[r], rank_bit_gt[r] | rank_bit_eq[r]);
  }
  EXPECT_EQ(rank_bit_eq[3], 0);
}

TEST_F(Geometry, DistancesAndCastleMasks) {
  EXPECT_EQ(square_distance(SQUARE_A1, SQUARE_H8), 7);
  EXPECT_EQ(square_taxi_distance(SQUARE_H8 - SQUARE_A1), 14);
  EXPECT_EQ(square_distance(SQUARE_E1, SQUARE_F1), 1);
  EXPECT_EQ(square_distance(8), 8);  // eight files apart: not a board difference
  EXPECT_EQ(square_taxi_distance(8), 15);
  // A mask keeps the rights that survive a move touching the square: 15 & 12 drops both white
  // bits, 15 & 11 only black's king side.
  EXPECT_EQ(castle_mask[SQUARE_E1], 12);
  EXPECT_EQ(castle_mask[SQUARE_H8], 11);
  EXPECT_EQ(15 & castle_mask[SQUARE_E1] & castle_mask[SQUARE_G1], 12);
}

// Move codes and their UCI text.
#include <gtest/gtest.h>

#include "board_test_util.h"

// Checks the conversion between UCI text and move codes in both directions. A code holds the from
// square (0..63) shifted left by 6, the to square, and flag bits for special moves, so e2e4 is 12
// * 64 + 28 = 796.
TEST(MoveText, Decoding) {
  auto pos = make_position("4k3/4P3/8/8/8/8/8/4K2R w K - 0 1");
  struct Case { const char* text; int code; };
  const Case cases[] = {
      {"e2e4", (12 << 6) | 28},
      {"e7e8q", (52 << 6) | 60 | 0xB000},
      {"e7e8n", (52 << 6) | 60 | 0x8000},
      {"e1g1", (4 << 6) | 6 | 0x4000},
      {"e7e8Q", MOVE_NONE},
      {"e9e4", MOVE_NONE},
      {"e7e8k", MOVE_NONE},
      {"i2i4", MOVE_NONE},
      {"e2", MOVE_NONE},
      {"", MOVE_NONE},
  };
  for (const Case& c : cases) { EXPECT_EQ(move_from_text(*pos, c.text), c.code) << c.text; }
  auto rook_on_e1 = make_position("4k3/8/8/8/8/8/8/4R2K w - - 0 1");
  // The castle flag depends on a king standing on e1; a rook's move stays plain, 4 * 64 + 6.
  EXPECT_EQ(move_from_text(*rook_on_e1, "e1g1"), 262);
  auto ep = make_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(move_from_text(*ep, "d4e3"), move_make(SQUARE_D1 + 48, SQUARE_E1 + 32) | MOVE_EN_PASSANT);
  int consumed = 0;
  move_from_text(*pos, "e7e8q e1g1", &consumed);
  EXPECT_EQ(consumed, 5);
  // e2 is empty here, yet the text is still consumed: decoding does not test legality.
  move_from_text(*pos, "e2e4 e7e5", &consumed);
  EXPECT_EQ(consumed, 4);
}

TEST(MoveText, EncodingAndRoundTrip) {
  test_init_tables();
  char buf[8];
  // Five bytes would fit "e2e4" and its terminator, but are still refused.
  EXPECT_FALSE(move_to_text(796, buf, 5));
  ASSERT_TRUE(move_to_text(MOVE_NULL, buf, 6));
  EXPECT_STREQ(buf, "null");
  ASSERT_TRUE(move_to_text(MOVE_NONE, buf, 6));
  EXPECT_STREQ(buf, "a1a1");
  auto pos = make_position("4k3/8/8/8/8/8/p7/4K3 b - - 0 1");
  Move m = move_from_text(*pos, "a2a1n");
  EXPECT_EQ(move_text(m), "a2a1n");
  EXPECT_EQ(move_promotion_piece(m), BLACK_KNIGHT);
  // Black is to move and e7 is empty, so the colour comes from the move itself.
  EXPECT_EQ(move_promotion_piece(move_from_text(*pos, "e7e8q")), WHITE_QUEEN);
  for (int m2 : {0, 11, -1, 65536}) { EXPECT_FALSE(move_is_valid(m2)) << m2; }
  for (int m2 : {1, 65535}) { EXPECT_TRUE(move_is_valid(m2)) << m2; }
}

// Position keys: the book-key standard, and incremental keys after play.
#include <gtest/gtest.h>

#include <fstream>

#include "board/hash.h"
#include "board_test_util.h"

TEST(Keys, BookKeysOfReferencePositions) {
  // tests/data/book_keys.txt: positions with their keys under the opening
  // book key standard.
  std::ifstream in(test_data_path("book_keys.txt"));
  ASSERT_TRUE(in.good());
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t semi = line.find(';');
    std::string fen = line.substr(0, semi);
    HashKey expected = std::stoull(line.substr(semi + 1), nullptr, 16);
    auto pos = make_position(fen.c_str());
    EXPECT_EQ(pos->key, expected) << fen;
    EXPECT_EQ(hash_compute_key(*pos), expected) << fen;
    checked++;
  }
  EXPECT_EQ(checked, 9);
}

TEST(Keys, BookKeysReachedByPlayingTheMoves) {
  // The same line of the reference file reached by making the moves: the
  // incremental key must match too (e3/d6/f6 squares, king moves).
  auto pos = make_position(START_FEN);
  const char* line[] = {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"};
  const HashKey keys[] = {0x823c9b50fd114196ULL, 0x0756b94461c50fb0ULL, 0x662fafb965db29d4ULL,
                          0x22a48b5a8e47ff78ULL, 0x652a607ca3f242c1ULL, 0x00fdd303c946bdd9ULL};
  for (int i = 0; i < 6; i++) {
    Move m = find_legal(*pos, line[i]);
    ASSERT_NE(m, MOVE_NONE) << line[i];
    UndoRecord undo;
    board_make_move(*pos, m, undo);
    EXPECT_EQ(pos->key, keys[i]) << line[i];
  }
}

TEST(Keys, CastleKeyTable) {
  test_init_tables();
  EXPECT_EQ(castle_key[0], 0u);
  EXPECT_EQ(castle_key[15], HASH_RANDOM[768] ^ HASH_RANDOM[769] ^ HASH_RANDOM[770] ^ HASH_RANDOM[771]);
  EXPECT_EQ(HASH_RANDOM[780], 0xF8D626AAAF278509ULL);
}

TEST(Keys, PromotionChangesMaterialKeyTwiceAndPawnKeyOnce) {
  auto pos = make_position("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  HashKey pawn_before = pos->pawn_key, mat_before = pos->material_key;
  Move m = find_legal(*pos, "b7b8q");
  UndoRecord undo;
  board_make_move(*pos, m, undo);
  EXPECT_EQ(pos->pawn_key, pawn_before ^ hash_piece_key(INDEX_WP, 49));
  EXPECT_EQ(pos->material_key, mat_before ^ HASH_RANDOM[16 * INDEX_WP + 0] ^ HASH_RANDOM[16 * INDEX_WQ + 0]);
  EXPECT_EQ(pos->material_key, hash_compute_material_key(*pos));
}

// Make/unmake: incremental fields against a fresh set-up, exact restoration,
// and the special moves.
#include <gtest/gtest.h>

#include <cstring>

#include "board/attack.h"
#include "board/hash.h"
#include "board_test_util.h"
#include "eval/weights.h"

namespace {

// Everything a fresh set-up derives must equal the incrementally kept value.
void expect_consistent(const Position& pos, const std::string& where) {
  auto fresh = std::make_unique<Position>();
  std::memcpy(fresh->cells, pos.cells, sizeof pos.cells);
  fresh->side_to_move = pos.side_to_move;
  fresh->castle_flags = pos.castle_flags;
  fresh->ep_square = pos.ep_square;
  fresh->fifty_count = 0;
  board_init_list(*fresh);
  EXPECT_EQ(pos.key, fresh->key) << where;
  EXPECT_EQ(pos.pawn_key, fresh->pawn_key) << where;
  EXPECT_EQ(pos.material_key, fresh->material_key) << where;
  EXPECT_EQ(pos.psq_opening, fresh->psq_opening) << where;
  EXPECT_EQ(pos.psq_endgame, fresh->psq_endgame) << where;
  EXPECT_EQ(pos.piece_total, fresh->piece_total) << where;
  EXPECT_EQ(0, std::memcmp(pos.type_count, fresh->type_count, sizeof pos.type_count)) << where;
  EXPECT_EQ(0, std::memcmp(pos.pawn_files, fresh->pawn_files, sizeof pos.pawn_files)) << where;
  for (Colour c : {WHITE, BLACK}) {
    EXPECT_EQ(pos.piece_count[c], fresh->piece_count[c]) << where;
    EXPECT_EQ(pos.pawn_count[c], fresh->pawn_count[c]) << where;
    // Same men (the order may differ from a fresh scan after moves), king
    // first, kinds descending, terminator in place, list_index consistent.
    EXPECT_EQ(pos.cells[pos.piece_list[c][0]] & KING_FLAG, KING_FLAG) << where;
    for (int i = 0; i < pos.piece_count[c]; i++) {
      int sq = pos.piece_list[c][i];
      EXPECT_EQ(pos.list_index[sq], i) << where;
      if (i > 0) { EXPECT_GE(piece_kind[pos.cells[pos.piece_list[c][i - 1]]], piece_kind[pos.cells[sq]]) << where; }
    }
    EXPECT_EQ(pos.piece_list[c][pos.piece_count[c]], 0) << where;
    for (int i = 0; i < pos.pawn_count[c]; i++) { EXPECT_EQ(pos.list_index[pos.pawn_list[c][i]], i) << where; }
    EXPECT_EQ(pos.pawn_list[c][pos.pawn_count[c]], 0) << where;
  }
  for (int sq = 0; sq < 256; sq++)
    if (pos.cells[sq] == EMPTY || pos.cells[sq] == EDGE) { EXPECT_EQ(pos.list_index[sq], -1) << where << " " << sq; }
  // The 64-bit sets, read off the cells square by square.
  uint64_t occupied = 0, white = 0, pawns = 0;
  uint64_t kinds[5] = {};  // knights, bishops, rooks, queens, kings
  for (int i = 0; i < 64; i++) {
    const int rank = i / 8, file = i % 8;
    const Piece p = pos.cells[16 * (RANK_1 + rank) + FILE_A + file];
    if (p == EMPTY) continue;
    const uint64_t bit = uint64_t{1} << i;
    occupied |= bit;
    if (p & WHITE_FLAG) white |= bit;
    if (p == WHITE_PAWN || p == BLACK_PAWN) pawns |= bit;
    if (p == WHITE_KNIGHT || p == BLACK_KNIGHT) kinds[0] |= bit;
    if (p == WHITE_BISHOP || p == BLACK_BISHOP) kinds[1] |= bit;
    if (p == WHITE_ROOK || p == BLACK_ROOK) kinds[2] |= bit;
    if (p == WHITE_QUEEN || p == BLACK_QUEEN) kinds[3] |= bit;
    if (p == WHITE_KING || p == BLACK_KING) kinds[4] |= bit;
  }
  EXPECT_EQ(pos.occupied, occupied) << where;
  EXPECT_EQ(pos.white, white) << where;
  EXPECT_EQ(pos.pawns, pawns) << where;
  EXPECT_EQ(board_knights(pos), kinds[0]) << where;
  EXPECT_EQ(board_diagonal_movers(pos), kinds[1] | kinds[3]) << where;
  EXPECT_EQ(board_line_movers(pos), kinds[2] | kinds[3]) << where;
  EXPECT_EQ(board_kings(pos), kinds[4]) << where;
  for (int k = 0; k < 5; k++) { EXPECT_EQ(pos.kind_sets[k], kinds[k]) << where << " kind " << k + 1; }
}

// Compares every field that unmake must restore.
bool same_position(const Position& a, const Position& b) {
  return std::memcmp(&a, &b, offsetof(Position, key_history)) == 0 &&
         std::memcmp(a.key_history, b.key_history, sizeof(HashKey) * a.key_count) == 0;
}

void fill_test_pst() {
  // A non-zero table so that the piece-square sums are really exercised.
  for (int p = 0; p < 12; p++)
    for (int s = 0; s < 64; s++) {
      pst_table[p][s][0] = static_cast<int16_t>((p * 31 + s * 7) % 23 - 11);
      pst_table[p][s][1] = static_cast<int16_t>((p * 13 + s * 5) % 19 - 9);
    }
}

}  // namespace

TEST(MakeMove, RandomPlayoutsKeepEveryFieldAndUnmakeRestoresIt) {
  test_init_tables();
  int16_t saved[12][64][2];
  std::memcpy(saved, pst_table, sizeof saved);
  fill_test_pst();
  std::mt19937 rng(777);
  auto pos = std::make_unique<Position>();
  auto before = std::make_unique<Position>();
  int promotions = 0, castles = 0, en_passant = 0;
  for (int game = 0; game < 200; game++) {
    board_from_fen(*pos, game % 2 ? START_FEN : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (int ply = 0; ply < 300; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      // Try every move once with make/unmake, then play a random one.
      for (int i = 0; i < list.count; i++) {
        *before = *pos;
        UndoRecord u;
        board_make_move(*pos, list.moves[i], u);
        // Every castle, promotion and en-passant capture, and one ordinary move.
        if (i == 0 || move_kind(list.moves[i]) != 0) expect_consistent(*pos, move_text(list.moves[i]));
        // The prefetch guess of the key is exact for every move but the
        // special kinds and a double step that leaves a target.
        if (move_kind(list.moves[i]) == 0 && pos->ep_square == SQUARE_NONE) {
          ASSERT_EQ(board_key_after(*before, list.moves[i]), pos->key) << move_text(list.moves[i]);
        }
        // The search skips a child's checker search when the parent's
        // gives-check test said no, so that test must be exact both ways.
        ASSERT_EQ(move_gives_check(*before, list.moves[i]), attack_checkers(*pos).count > 0)
            << move_text(list.moves[i]);
        board_unmake_move(*pos, list.moves[i], u);
        ASSERT_TRUE(same_position(*pos, *before)) << move_text(list.moves[i]);
      }
      // Prefer captures and promotions so that games reach endings.
      Move m = list.moves[rng() % list.count];
      for (int tries = 0; tries < 3 && pos->cells[move_to_sq(m)] == EMPTY && !move_is_promotion(m); tries++)
        m = list.moves[rng() % list.count];
      promotions += move_is_promotion(m);
      castles += move_kind(m) == MOVE_CASTLE;
      en_passant += move_kind(m) == MOVE_EN_PASSANT;
      UndoRecord u;
      board_make_move(*pos, m, u);
      expect_consistent(*pos, move_text(m));
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(promotions, 0);
  EXPECT_GT(castles, 0);
  EXPECT_GT(en_passant, 0);
  std::memcpy(pst_table, saved, sizeof saved);
}

TEST(MakeMove, SpecialMoves) {
  // Double step with no enemy pawn beside: no en-passant square.
  auto pos = make_position(START_FEN);
  UndoRecord u;
  board_make_move(*pos, find_legal(*pos, "e2e4"), u);
  EXPECT_EQ(pos->ep_square, 0);
  // With a white pawn on e5, d7d5 sets d6 and the key holds the d-file entry.
  auto ep = make_position("rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  board_make_move(*ep, find_legal(*ep, "d7d5"), u);
  EXPECT_EQ(ep->ep_square, square_make(FILE_D, RANK_6));
  EXPECT_EQ(ep->key, hash_compute_key(*ep));
  // En passant removes the pawn behind the target square.
  Position before = *ep;
  Move epm = find_legal(*ep, "e5d6");
  ASSERT_EQ(move_kind(epm), MOVE_EN_PASSANT);
  board_make_move(*ep, epm, u);
  EXPECT_EQ(ep->cells[square_make(FILE_D, RANK_5)], EMPTY);
  EXPECT_EQ(ep->capture_square, square_make(FILE_D, RANK_6));
  EXPECT_EQ(ep->fifty_count, 0);
  board_unmake_move(*ep, epm, u);
  EXPECT_TRUE(same_position(*ep, before));
  // Capturing the rook on h8 clears black's king-side right; a king move
  // clears both of its side's rights.
  auto c = make_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  board_make_move(*c, find_legal(*c, "h1h8"), u);
  EXPECT_EQ(c->castle_flags, 2 | 8);  // the rook also left h1
  auto k = make_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  Move kf = find_legal(*k, "e1f1");
  board_make_move(*k, kf, u);
  EXPECT_EQ(k->castle_flags, 12);
  board_unmake_move(*k, kf, u);
  EXPECT_EQ(k->castle_flags, 15);
}

TEST(MakeMove, PromotionPlacesQueenAfterQueens) {
  auto pos = make_position("4k3/1P6/8/8/8/8/8/Q3K2R w - - 0 1");
  UndoRecord u;
  board_make_move(*pos, find_legal(*pos, "b7b8q"), u);
  // King, the old queen, the new queen, then the rook.
  EXPECT_EQ(pos->piece_list[WHITE][0], SQUARE_E1);
  EXPECT_EQ(pos->piece_list[WHITE][1], SQUARE_A1);
  EXPECT_EQ(pos->piece_list[WHITE][2], SQUARE_B8);
  EXPECT_EQ(pos->piece_list[WHITE][3], SQUARE_H1);
}

TEST(MakeMove, NullMove) {
  auto pos = make_position("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  Position before = *pos;
  NullUndo nu;
  board_make_null(*pos, nu);
  EXPECT_EQ(pos->side_to_move, WHITE);
  EXPECT_EQ(pos->ep_square, 0);
  EXPECT_EQ(pos->pawn_key, before.pawn_key);
  EXPECT_EQ(pos->material_key, before.material_key);
  EXPECT_EQ(pos->key, before.key ^ HASH_RANDOM[780] ^ hash_ep_key(before.ep_square));
  EXPECT_EQ(pos->key, hash_compute_key(*pos));
  EXPECT_EQ(0, std::memcmp(pos->cells, before.cells, sizeof pos->cells));
  board_unmake_null(*pos, nu);
  EXPECT_TRUE(same_position(*pos, before));
}

TEST(MakeMove, VeryLongGameStaysInsideTheKeyStack) {
  // Knights shuffling back and forth for far more plies than the key stack
  // holds: the stack keeps its most recent keys and never overflows.
  auto pos = make_position("n3k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  const char* cycle[] = {"a1b3", "a8b6", "b3a1", "b6a8"};
  for (int i = 0; i < 10000; i++) {
    Move m = find_legal(*pos, cycle[i % 4]);
    ASSERT_NE(m, MOVE_NONE);
    UndoRecord u;
    board_make_move(*pos, m, u);
    ASSERT_LE(pos->key_count, KEY_HISTORY_SIZE);
    // Four plies ago the same position stood on the board.
    if (pos->key_count >= 4) { EXPECT_EQ(pos->key_history[pos->key_count - 4], pos->key); }
  }
}

// Generators: emission order, the staged generators against gen_all, the
// pseudo-legal and legal tests, evasions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "board_test_util.h"

using Texts = std::vector<std::string>;

TEST(MoveGen, InitialPositionOrder) {
  auto pos = make_position(START_FEN);
  MoveList list;
  gen_all(list, *pos);
  Texts t = move_texts(list);
  ASSERT_EQ(t.size(), 20u);
  Texts first = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3", "b2b4"};
  EXPECT_EQ(Texts(t.begin(), t.begin() + 8), first);
  MoveList caps;
  caps.count = 0;
  gen_captures(caps, *pos);
  EXPECT_EQ(caps.count, 0);
}

TEST(MoveGen, PromotionOrder) {
  auto pos = make_position("1n1n4/2P5/8/8/8/8/8/4K2k w - - 0 1");
  MoveList list;
  gen_all(list, *pos);
  Texts pawn;
  for (auto& s : move_texts(list))
    if (s.substr(0, 2) == "c7") pawn.push_back(s);
  Texts expected = {"c7b8q", "c7b8n", "c7b8r", "c7b8b", "c7d8q", "c7d8n", "c7d8r", "c7d8b",
                    "c7c8q", "c7c8n", "c7c8r", "c7c8b"};
  EXPECT_EQ(pawn, expected);
  MoveList caps;
  caps.count = 0;
  gen_captures(caps, *pos);
  EXPECT_EQ(move_texts(caps), expected);
}

// The capture generator's order on boards picked for its corners: pieces in
// list order before the pawns, a knight's captures in delta order, pawns
// on the a- and h-files next to an enemy man one rank over on the far side
// of the board (no capture wraps round the edge), sliders taking a man on
// every ray, a black pawn's promotions (left, right, then the push, each
// queen, knight, rook, bishop).
TEST(MoveGen, CaptureOrderOnHandPickedBoards) {
  struct Case { const char* fen; Texts captures; };
  const Case cases[] = {
      {"4k3/8/8/2p1r2b/3P4/8/8/3QK3 w - - 0 1", {"d1h5", "d4c5", "d4e5"}},
      {"4k3/8/4n3/1n6/3N4/8/2n5/4K3 w - - 0 1", {"d4c2", "d4b5", "d4e6"}},
      {"4k3/n7/6b1/7P/8/8/8/4K3 w - - 0 1", {"h5g6"}},
      {"4k3/8/8/8/p7/1N6/7R/4K3 b - - 0 1", {"a4b3"}},
      // A queen's and a bishop's captures in delta order, which is not the
      // order of the target squares: c3 (-17) before f2 (-15), b6 (+15)
      // before e5 (+17).
      {"3r4/8/1n5k/4p3/r2Q3b/2n5/5n1K/3b4 w - - 0 1",
       {"d4c3", "d4d1", "d4f2", "d4a4", "d4h4", "d4b6", "d4d8", "d4e5"}},
      {"3r4/8/1n5k/4p3/r2B3b/2n5/5n1K/3b4 w - - 0 1", {"d4c3", "d4f2", "d4b6", "d4e5"}},
      // A rook's: down the file, along the rank, up the file.
      {"3r4/8/1n5k/4p3/r2R3b/2n5/5n1K/3b4 w - - 0 1", {"d4d1", "d4a4", "d4h4", "d4d8"}},
      {"4k3/8/8/8/8/8/1p6/R1R1K3 b - - 0 1",
       {"b2a1q", "b2a1n", "b2a1r", "b2a1b", "b2c1q", "b2c1n", "b2c1r", "b2c1b", "b2b1q", "b2b1n", "b2b1r", "b2b1b"}},
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    MoveList caps;
    caps.count = 0;
    gen_captures(caps, *pos);
    EXPECT_EQ(move_texts(caps), c.captures) << c.fen;
  }
}

// The quiet generator near the end of a full list: when the last slider
// starts with little more than the 28 places a generator asks for, it still
// gives all its moves, nearest first, in delta order (a generator must not
// write past the list however it lays its moves out).
TEST(MoveGen, QuietOrderWhenTheListIsNearlyFull) {
  struct Case { const char* fen; Texts quiet; };
  const Case cases[] = {
      {"7k/8/8/3p4/8/8/8/K6B w - - 0 1", {"a1b1", "a1a2", "a1b2", "h1g2", "h1f3", "h1e4"}},
      {"7k/8/p7/8/8/8/1p6/QK6 w - - 0 1", {"b1c1", "b1a2", "b1c2", "a1a2", "a1a3", "a1a4", "a1a5"}},
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    const int most = MOVE_LIST_SIZE - 28 - static_cast<int>(c.quiet.size());
    for (int filled : {0, most - 8, most}) {
      MoveList list;
      for (int i = 0; i < filled; i++) list.moves[i] = MOVE_NONE;
      list.count = filled;
      gen_quiet(list, *pos);
      Texts t = move_texts(list);
      EXPECT_EQ(Texts(t.begin() + filled, t.end()), c.quiet) << c.fen << " " << filled;
    }
  }
}

TEST(MoveGen, Castling) {
  struct Case { const char* fen; bool generated; bool legal; };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", true, true},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", false, false},
      {"4k3/8/8/8/8/8/8/4KN1R w K - 0 1", false, false},
      {"4k3/8/8/8/2b5/8/8/4K2R w K - 0 1", false, false},  // f1 attacked
      {"4k3/8/8/8/8/8/7b/4K2R w K - 0 1", true, false},    // only g1 attacked: generated, rejected
  };
  for (const Case& c : cases) {
    auto pos = make_position(c.fen);
    MoveList list;
    gen_all(list, *pos);
    Texts t = move_texts(list);
    bool generated = std::find(t.begin(), t.end(), "e1g1") != t.end();
    EXPECT_EQ(generated, c.generated) << c.fen;
    EXPECT_EQ(find_legal(*pos, "e1g1") != MOVE_NONE, c.legal) << c.fen;
  }
  // Queen side needs b1 empty too, but not unattacked.
  auto q = make_position("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  EXPECT_NE(find_legal(*q, "e1c1"), MOVE_NONE);
}

TEST(MoveGen, Evasions) {
  // Double check: king moves only.
  auto dbl = make_position("4k3/8/3N4/1B6/8/8/8/4K3 b - - 0 1");
  MoveList list;
  gen_legal(list, *dbl);
  for (int i = 0; i < list.count; i++) { EXPECT_EQ(move_from_sq(list.moves[i]), SQUARE_E8); }
  // Rook check along the rank: the king may not step back along it.
  auto rank = make_position("8/8/8/8/r3K3/8/8/7k w - - 0 1");
  Texts legal = [&] {
    MoveList l;
    gen_legal(l, *rank);
    return move_texts(l);
  }();
  EXPECT_EQ(std::count(legal.begin(), legal.end(), "e4f4"), 0);
  EXPECT_EQ(std::count(legal.begin(), legal.end(), "e4e5"), 1);
  // Interposition by a double pawn push and capture of the checker.
  auto block = make_position("4k3/8/8/8/8/8/3P4/r3K2R w K - 0 1");
  gen_legal(list, *block);
  Texts t = move_texts(list);
  std::set<std::string> s(t.begin(), t.end());
  EXPECT_TRUE(s.count("h1a1") == 0);  // the rook on h1 is blocked by the king
  auto interpose = make_position("4k3/8/8/b7/8/8/2P5/4K3 w - - 0 1");
  gen_legal(list, *interpose);
  t = move_texts(list);
  EXPECT_NE(std::find(t.begin(), t.end(), "c2c3"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "c2c4"), t.end());
  auto ep_check = make_position("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  gen_legal(list, *ep_check);
  t = move_texts(list);
  EXPECT_NE(std::find(t.begin(), t.end(), "e4d3"), t.end());
}

TEST(MoveGen, StalemateAndMateHaveNoMoves) {
  MoveList list;
  gen_legal(list, *make_position("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"));
  EXPECT_EQ(list.count, 0);
  gen_legal(list, *make_position("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"));
  EXPECT_EQ(list.count, 0);
  // A position without both kings is never searched into: no legal moves.
  std::unique_ptr<Position> nokings;
  capture_stderr([&] { nokings = make_position("8/8/8/8/8/8/8/R7 w - - 0 1"); });
  gen_legal(list, *nokings);
  EXPECT_EQ(list.count, 0);
}

TEST(MoveGen, EnPassantExposingTheKingIsRejected) {
  auto pos = make_position("8/8/8/KPp4r/8/8/8/7k w - c6 0 1");
  MoveList list;
  gen_all(list, *pos);
  Texts t = move_texts(list);
  EXPECT_NE(std::find(t.begin(), t.end(), "b5c6"), t.end());
  EXPECT_EQ(find_legal(*pos, "b5c6"), MOVE_NONE);
}

// Over many positions from random play-outs: the staged generators add up to
// gen_all, the pseudo-legal test accepts exactly gen_all's moves among all
// from/to pairs, and gen_legal equals gen_all filtered by make-and-test.
TEST(MoveGen, GeneratorsAgreeOverRandomPlayouts) {
  std::mt19937 rng(12345);
  auto pos = make_position(START_FEN);
  for (int game = 0; game < 60; game++) {
    board_from_fen(*pos, START_FEN);
    for (int ply = 0; ply < 160; ply++) {
      // The generators read each piece list as runs of one kind (king,
      // queens, rooks, bishops, knights) as long as the type counts; make
      // and unmake, promotions included, must keep it so.
      for (Colour c : {WHITE, BLACK}) {
        const int* s = pos->piece_list[c];
        for (int kind : {KIND_KING, KIND_QUEEN, KIND_ROOK, KIND_BISHOP, KIND_KNIGHT})
          for (int n = pos->type_count[2 * kind + c]; n > 0; n--, s++)
            ASSERT_EQ(piece_kind[pos->cells[*s]], kind) << game << " " << ply;
        ASSERT_EQ(*s, 0) << game << " " << ply;
      }
      // attack_walk meets the squares between, as one set, with the occupied
      // squares: it must agree with walking them one by one, for every pair.
      if (ply % 8 == 0) {
        for (int a64 = 0; a64 < 64; a64++)
          for (int b64 = 0; b64 < 64; b64++) {
            const Square a = square_from_64[a64], b = square_from_64[b64];
            if (a == b) continue;
            const int s = delta_step(b - a);
            bool clear = s != 0;
            for (Square x = a + s; clear && x != b; x += s) clear = pos->cells[x] == EMPTY;
            ASSERT_EQ(attack_walk(*pos, a, b, s), clear) << game << " " << ply << " " << a << " " << b;
          }
      }
      MoveList all;
      gen_all(all, *pos);
      std::multiset<Move> all_set(all.moves, all.moves + all.count);
      Checkers ch = attack_checkers(*pos);
      if (ch.count == 0) {
        MoveList staged;
        staged.count = 0;
        gen_captures(staged, *pos);
        gen_quiet(staged, *pos);
        gen_en_passant(staged, *pos, pos->ep_square);
        gen_castling(staged, *pos);
        EXPECT_EQ(std::multiset<Move>(staged.moves, staged.moves + staged.count), all_set);
        // The capture generator keeps gen_all's order (pieces in list
        // order, directions in delta order, then pawns): the move ordering
        // breaks ties by it.
        MoveList caps;
        caps.count = 0;
        gen_captures(caps, *pos);
        std::vector<Move> expected;
        for (int i = 0; i < all.count; i++) {
          Move m = all.moves[i];
          if (move_is_promotion(m) || pos->cells[square_from_64[m & 63]] != EMPTY) expected.push_back(m);
        }
        EXPECT_EQ(std::vector<Move>(caps.moves, caps.moves + caps.count), expected);
        // Each with its score: most valuable victim, then least valuable
        // mover; a promotion onto an empty square below every capture.
        for (int i = 0; i < caps.count; i++) {
          const Move m = caps.moves[i];
          const Piece victim = pos->cells[move_to_sq(m)];
          const int score = victim != EMPTY ? 6 * piece_kind[victim] - piece_kind[pos->cells[move_from_sq(m)]] + 5
                                            : piece_kind[move_promotion_piece(m)] - 5;
          EXPECT_EQ(caps.scores[i], score) << game << " " << ply << " " << i;
        }
        // So does the quiet generator, whose order is as much part of the
        // search's tree, also after other moves already in the list (up to
        // the fullest list that still leaves the 28 places a generator asks
        // for before each piece).
        std::vector<Move> quiet_expected;
        for (int i = 0; i < all.count; i++) {
          Move m = all.moves[i];
          if (move_kind(m) == 0 && pos->cells[square_from_64[m & 63]] == EMPTY) quiet_expected.push_back(m);
        }
        const int most = MOVE_LIST_SIZE - 28 - static_cast<int>(quiet_expected.size());
        std::vector<int> fill_levels = {0};
        for (int filled = std::max(1, most - 40); filled <= most; filled++) fill_levels.push_back(filled);
        for (int filled : fill_levels) {
          MoveList quiet;
          quiet.count = filled;
          gen_quiet(quiet, *pos);
          EXPECT_EQ(std::vector<Move>(quiet.moves + filled, quiet.moves + quiet.count), quiet_expected)
              << game << " " << ply << " " << filled;
        }
      }
      for (int from = 0; from < 64; from++) {
        for (int to = 0; to < 64; to++) {
          Move m = static_cast<Move>((from << 6) | to);
          if (m == MOVE_NONE || m == MOVE_NULL) continue;
          EXPECT_EQ(move_is_pseudo_legal(m, *pos), all_set.count(m) > 0) << move_text(m);
        }
      }
      std::set<Move> by_make;
      Colour us = pos->side_to_move;
      for (int i = 0; i < all.count; i++) {
        UndoRecord u;
        Move m = all.moves[i];
        // Castling out of check is never legal; gen_castling leaves that
        // test to its callers, which only use it when not in check.
        if (ch.count > 0 && move_kind(m) == MOVE_CASTLE) continue;
        board_make_move(*pos, m, u);
        bool safe = !attack_is_attacked(*pos, pos->piece_list[us][0], us ^ 1);
        board_unmake_move(*pos, m, u);
        if (safe) by_make.insert(m);
      }
      MoveList legal;
      gen_legal(legal, *pos);
      EXPECT_EQ(std::set<Move>(legal.moves, legal.moves + legal.count), by_make);
      if (ch.count > 0) {
        // The pseudo-legal evasions, once the illegal ones are dropped, are
        // the legal evasions in the same order.
        MoveList pseudo;
        gen_evasions(pseudo, *pos, ch, false, false);
        std::vector<Move> kept;
        for (int i = 0; i < pseudo.count; i++)
          if (move_is_legal(pseudo.moves[i], *pos)) kept.push_back(pseudo.moves[i]);
        EXPECT_EQ(kept, std::vector<Move>(legal.moves, legal.moves + legal.count)) << game << " " << ply;
      }
      EXPECT_EQ(gen_legal_count(*pos), legal.count);
      if (legal.count == 0) break;
      UndoRecord u;
      board_make_move(*pos, legal.moves[rng() % legal.count], u);
    }
  }
}

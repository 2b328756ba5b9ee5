// The search with bitbases: when it probes (the conditions of the endgame
// step of the full-width search), what it does with a drawn and with a
// decisive answer, and that it still plays won endings out to mate. The
// tables are also judged by the search itself: in won positions it must
// find a mate, and never a shorter one than the tables say is possible.
#include <gtest/gtest.h>

#include "board/attack.h"
#include "board/recog.h"
#include "egbb/egbb.h"
#include "egbb/egbb_support.h"
#include "egbb/lib/gaviota_egbb.h"
#include "search/search_fixture.h"
#include "search/search_test_util.h"

namespace {

using SetAnswerFn = void (*)(int, int);

class BitbaseSearch : public SearchFixture {
 protected:
  void TearDown() override { bitbases_unload(); }

  // full_search of fen at depth and height with the bitbase height limit
  // given; the last move is made to look like a capture or a pawn move.
  RootResult search_at(const char* fen, int depth, int height, int limit, bool after_capture, bool after_pawn) {
    Position& pos = prepare(fen, depth);
    thread_states[0].bitbase_height_limit = limit;
    if (after_capture) pos.capture_square = pos.piece_list[pos.side_to_move][0];
    if (after_pawn) pos.moved_piece = pos.side_to_move == WHITE ? BLACK_PAWN : WHITE_PAWN;
    const uint64_t before = thread_states[0].nodes.load();
    Move pv[PV_MAX];
    RootResult r;
    r.value = full_search(pos, -VALUE_MATE, VALUE_MATE, depth, height, NODE_PV, pv, 0);
    r.nodes = thread_states[0].nodes.load() - before;
    return r;
  }
};

// With a stand-in library that calls every position a draw, a probed node
// returns 0 at once (one node counted); an unprobed one is searched.
TEST_F(BitbaseSearch, ProbesOnlyWhereTheEndgameStepSays) {
  BitbaseFolder folder(TW_EGBB_RECORDER);
  ASSERT_EQ(bitbase_load(folder.path().c_str(), 1 << 20), 1);
  bitbases_loaded = true;
  LibraryEntries recorder(TW_EGBB_RECORDER);
  reinterpret_cast<SetAnswerFn>(recorder.symbol("recorder_set_answer"))(0, 1);

  const char* five = "4k3/8/8/8/8/8/1P6/RN2K3 w - - 0 1";  // five men, White far ahead
  const char* four = "4k3/8/8/8/8/8/8/RN2K3 w - - 0 1";    // four men
  struct Row {
    const char* what;
    const char* fen;
    int height, limit;
    bool capture, pawn, probed;
  };
  const Row rows[] = {
      {"5 men below the limit, quiet move", five, 2, 4, false, false, false},
      {"5 men below the limit, after a capture", five, 2, 4, true, false, true},
      {"5 men below the limit, after a pawn move", five, 2, 4, false, true, true},
      {"5 men at the limit", five, 4, 4, false, false, true},
      {"5 men beyond the limit", five, 5, 4, false, false, false},
      {"5 men beyond the limit, after a capture", five, 5, 4, true, false, false},
      {"4 men beyond the limit", four, 5, 4, false, false, true},
      {"4 men below the limit, quiet move", four, 2, 4, false, false, false},
      {"4 men below the limit, after a capture", four, 2, 4, true, false, true},
  };
  for (const Row& r : rows) {
    const RootResult res = search_at(r.fen, 2, r.height, r.limit, r.capture, r.pawn);
    if (r.probed) {
      EXPECT_EQ(res.value, 0) << r.what;
      EXPECT_EQ(res.nodes, 1u) << r.what;
    } else {
      EXPECT_GT(res.value, 200) << r.what;
      EXPECT_GT(res.nodes, 1u) << r.what;
    }
  }
  // Not loaded: never probed, whatever the library would say.
  bitbases_loaded = false;
  EXPECT_GT(search_at(four, 2, 5, 4, true, false).value, 200);
}

class GaviotaSearch : public BitbaseSearch {
 protected:
  void SetUp() override {
    BitbaseSearch::SetUp();
    if (!gaviota_library_available()) GTEST_SKIP() << "libgaviotatb or /usr/share/gaviotatb is not installed";
    ASSERT_TRUE(gaviota_load());
  }
  static int library_value(const Position& pos) {
    int value = BITBASE_NOT_FOUND;
    bitbase_probe_position(pos, value);
    return value;
  }
};

// King-and-pawn draws the board's rules do not know, where a shallow search
// on its own believes in the extra pawn: probed, the node is worth exactly 0.
TEST_F(GaviotaSearch, ProbedDrawIsZeroWhereTheSearchAloneSeesAnExtraPawn) {
  int checked = 0;
  static Position pos;
  for (int wk = 0; wk < 64 && checked < 6; wk += 5)
    for (int bk = 0; bk < 64 && checked < 6; bk += 3)
      for (int p = 8; p < 56 && checked < 6; p += 7) {
        if (!position_of(pos, {{WHITE_KING, wk}, {BLACK_KING, bk}, {WHITE_PAWN, p}}, BLACK)) continue;
        if (library_value(pos) != 0 || endgame_is_recognised_draw(pos, 0)) continue;
        char fen[128];
        board_to_fen(pos, fen, sizeof fen);
        bitbases_loaded = false;
        const RootResult alone = search_at(fen, 3, 4, 4, false, false);
        if (alone.value > -50) continue;  // Black to move: the pawn counts against it
        bitbases_loaded = true;
        const RootResult probed = search_at(fen, 3, 4, 4, false, false);
        EXPECT_EQ(probed.value, 0) << fen;
        checked++;
      }
  EXPECT_EQ(checked, 6);
}

// Plays a won king-and-pawn ending out with bitbases loaded: the engine
// searches its moves, the defender answers with the reply the tables say
// holds out longest. The engine must keep the win and mate.
TEST_F(GaviotaSearch, PlaysAWonPawnEndingToMate) {
  auto game = search_position("4k3/8/4K3/8/4P3/8/8/8 w - - 0 1");
  Position& pos = *game;
  ASSERT_GT(library_value(pos), 0);
  bitbases_loaded = true;
  bool mated = false;
  for (int ply = 0; ply < 120 && !mated; ply++) {
    char fen[128];
    board_to_fen(pos, fen, sizeof fen);
    Move chosen = MOVE_NONE;
    if (pos.side_to_move == WHITE) {
      const RootResult r = search_to(fen, 10);
      ASSERT_FALSE(r.pv.empty()) << fen;
      chosen = move_of(pos, r.pv[0].c_str());
    } else {
      MoveList list;
      gen_legal(list, pos);
      int worst_for_white = -1;
      for (int i = 0; i < list.count; i++) {
        UndoRecord undo;
        board_make_move(pos, list.moves[i], undo);
        const int v = library_value(pos);  // White to move now: its view
        board_unmake_move(pos, list.moves[i], undo);
        ASSERT_NE(v, BITBASE_NOT_FOUND);
        ASSERT_GT(v, 0) << "the win slipped away before " << fen;
        if (worst_for_white < 0 || v < worst_for_white) {
          worst_for_white = v;
          chosen = list.moves[i];
        }
      }
    }
    UndoRecord undo;
    board_make_move(pos, chosen, undo);
    if (pos.side_to_move == BLACK) {
      ASSERT_LT(library_value(pos), 0) << "after " << text_of(chosen) << " in " << fen;
    }
    mated = attack_is_mated(pos);
  }
  EXPECT_TRUE(mated);
  EXPECT_EQ(pos.side_to_move, BLACK);
}

// Won king-and-rook and king-and-queen positions with a short mate by the
// tables. Without bitbases the search judges the tables: it finds a mate,
// and none shorter than the tables' distance. With bitbases the decisive
// answers do not end the search: it still finds the mate.
TEST_F(GaviotaSearch, SearchFindsTheTablesMatesAndNoShorterOnes) {
  static Position pos;
  unsigned seed = 2024;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (bool with_bitbases : {false, true}) {
    int checked = 0;
    for (int tries = 0; tries < 200000 && checked < (with_bitbases ? 8 : 24); tries++) {
      const Piece piece = next(2) ? WHITE_QUEEN : WHITE_ROOK;
      const Colour side = next(2) ? WHITE : BLACK;
      if (!position_of(pos, {{WHITE_KING, next(64)}, {BLACK_KING, next(64)}, {piece, next(64)}}, side)) continue;
      const int value = side == WHITE ? library_value(pos) : -library_value(pos);  // White's view
      const int plies = GAVIOTA_EGBB_WIN - value;
      if (value <= 0 || plies > 9 || plies == 0) continue;
      char fen[128];
      board_to_fen(pos, fen, sizeof fen);
      bitbases_loaded = with_bitbases;
      const RootResult r = search_to(fen, plies + 2);
      const int white_value = side == WHITE ? r.value : -r.value;
      EXPECT_GE(white_value, MATE_THRESHOLD) << fen << " tables: mate in " << plies << " plies";
      EXPECT_GE(VALUE_MATE - white_value, plies) << fen;
      checked++;
    }
    EXPECT_EQ(checked, with_bitbases ? 8 : 24);
  }
}

}  // namespace

// The bitbase library over Debian's 3-man Gaviota tables, judged by what is
// known about these endings and not by the tables themselves: a lone minor
// piece never wins; king and rook or queen against king wins unless the
// piece is lost at once or the defender is stalemated; and wherever the
// board's own king-and-pawn knowledge calls a position drawn, the tables
// must agree. Positions are built square by square; the library is reached
// through the engine's own loader and probe.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "board/attack.h"
#include "board/geometry.h"
#include "board/movegen.h"
#include "board/recog.h"
#include "egbb/egbb.h"
#include "egbb/egbb_support.h"
#include "egbb/lib/gaviota_egbb.h"
#include "eval/eval.h"
#include "shell/options.h"
#include "shell/resources.h"

namespace {

class GaviotaLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_init_tables();
    option_init_defaults();
    engine_init();
  }
  void SetUp() override {
    if (!gaviota_library_available()) GTEST_SKIP() << "libgaviotatb or /usr/share/gaviotatb is not installed";
    ASSERT_TRUE(gaviota_load());
  }
};

struct Tally {
  int positions = 0, draws = 0, wins = 0, losses = 0;
};

// Every position of king and piece against king, the piece on the side of
// colour strong, the side to move side; a stride over the square triples
// keeps the count in the tens of thousands while every square of every man
// is still visited. check(pos, value) judges each one.
template <typename Check>
Tally for_each_position(Piece piece, Colour strong, Colour side, int stride, Check check) {
  static Position pos;
  Tally t;
  const Piece strong_king = strong == WHITE ? WHITE_KING : BLACK_KING;
  const Piece weak_king = strong == WHITE ? BLACK_KING : WHITE_KING;
  int index = 0;
  for (int sk = 0; sk < 64; sk++)
    for (int wk = 0; wk < 64; wk++)
      for (int ps = 0; ps < 64; ps++) {
        if (index++ % stride != 0) continue;
        if (!position_of(pos, {{strong_king, sk}, {weak_king, wk}, {piece, ps}}, side)) continue;
        int value = 0;
        EXPECT_TRUE(bitbase_probe_position(pos, value)) << "no answer at square triple " << sk << " " << wk << " " << ps;
        t.positions++;
        (value == 0 ? t.draws : value > 0 ? t.wins : t.losses)++;
        check(pos, value);
      }
  return t;
}

std::string fen_of(const Position& pos) {
  char text[128];
  board_to_fen(pos, text, sizeof text);
  return text;
}

TEST_F(GaviotaLibrary, LoneMinorPieceIsAlwaysADraw) {
  for (Piece piece : {WHITE_BISHOP, WHITE_KNIGHT, BLACK_BISHOP, BLACK_KNIGHT})
    for (Colour side : {WHITE, BLACK}) {
      const Tally t = for_each_position(piece, piece_colour(piece), side, 3, [](const Position& pos, int value) {
        EXPECT_EQ(value, 0) << fen_of(pos);
      });
      EXPECT_GT(t.positions, 40000);
    }
}

// King and rook or queen against king: with the strong side to move it
// always wins; with the weak side to move it is a draw exactly when the
// weak king can take the piece or has no move while not in check, and
// otherwise a loss for the weak side (checkmate included).
TEST_F(GaviotaLibrary, RookOrQueenWinsUnlessLostAtOnceOrStalemate) {
  for (Piece piece : {WHITE_ROOK, WHITE_QUEEN, BLACK_ROOK, BLACK_QUEEN}) {
    const Colour strong = piece_colour(piece);
    for (Colour side : {WHITE, BLACK}) {
      int stalemates = 0, captures = 0, mates = 0;
      const Tally t = for_each_position(piece, strong, side, 3, [&](Position& pos, int value) {
        if (side == strong) {
          EXPECT_GT(value, 0) << fen_of(pos);
          return;
        }
        MoveList list;
        gen_legal(list, pos);
        bool takes = false;
        for (int i = 0; i < list.count; i++)
          if (square_from_64[list.moves[i] & 63] == pos.piece_list[strong][1]) takes = true;
        const bool in_check = attack_in_check(pos);
        const bool stalemate = list.count == 0 && !in_check;
        stalemates += stalemate;
        captures += takes;
        if (takes || stalemate) {
          EXPECT_EQ(value, 0) << fen_of(pos);
        } else {
          EXPECT_LT(value, 0) << fen_of(pos);
        }
        if (list.count == 0 && in_check) {
          mates++;
          // Mated now: no plies left to the mate.
          EXPECT_EQ(value, -GAVIOTA_EGBB_WIN) << fen_of(pos);
        }
      });
      EXPECT_GT(t.positions, 40000);
      if (side != strong) {
        EXPECT_GT(stalemates, 0);
        EXPECT_GT(captures, 1000);
        EXPECT_GT(mates, 0);
      }
    }
  }
}

// The board's recognised king-and-pawn draws are certain draws; the tables
// must say so wherever the recogniser gives that verdict. It is also never
// a win for the side without the pawn.
TEST_F(GaviotaLibrary, PawnEndingAgreesWithTheBoardsKnowledge) {
  for (Piece piece : {WHITE_PAWN, BLACK_PAWN}) {
    const Colour strong = piece_colour(piece);
    for (Colour side : {WHITE, BLACK}) {
      int verdicts = 0;
      const Tally t = for_each_position(piece, strong, side, 1, [&](Position& pos, int value) {
        if (side == strong) {
          EXPECT_GE(value, 0) << fen_of(pos);
        } else {
          EXPECT_LE(value, 0) << fen_of(pos);
        }
        if (endgame_is_recognised_draw(pos, 0)) {
          verdicts++;
          EXPECT_EQ(value, 0) << fen_of(pos);
        }
      });
      EXPECT_GT(t.positions, 50000);
      EXPECT_GT(verdicts, 5000);
      EXPECT_GT(t.draws, 0);
      EXPECT_GT(side == strong ? t.wins : t.losses, 0);
    }
  }
}

// What the library does not hold: no 4- or 5-man tables come with the
// package, and arguments that are no position get no answer either.
TEST_F(GaviotaLibrary, UnknownPositionsAreNotFound) {
  static Position pos;
  ASSERT_TRUE(position_of(pos, {{WHITE_KING, 4}, {BLACK_KING, 60}, {WHITE_ROOK, 0}, {BLACK_ROOK, 63}}, WHITE));
  int value = 0;
  EXPECT_FALSE(bitbase_probe_position(pos, value));
  EXPECT_EQ(value, BITBASE_NOT_FOUND);

  LibraryEntries lib(gaviota_library_file());
  ASSERT_NE(lib.probe, nullptr);
  EXPECT_GT(lib.probe(0, 4, 60, 3, 0, 0, 0, 0, 0), 0);        // K+R v K, White to move: won
  EXPECT_EQ(lib.probe(2, 4, 60, 3, 0, 0, 0, 0, 0), 99999);    // no such side
  EXPECT_EQ(lib.probe(0, 4, 4, 3, 0, 0, 0, 0, 0), 99999);     // kings on one square
  EXPECT_EQ(lib.probe(0, 4, 60, 3, 4, 0, 0, 0, 0), 99999);    // rook on the king
  EXPECT_EQ(lib.probe(0, 4, 60, 6, 58, 0, 0, 0, 0), 99999);   // pawn on the last rank
  EXPECT_EQ(lib.probe(0, 4, 60, 7, 0, 0, 0, 0, 0), 99999);    // a third king
  EXPECT_EQ(lib.probe(0, 4, 60, 13, 0, 0, 0, 0, 0), 99999);   // no such piece
  EXPECT_EQ(lib.probe(0, 64, 60, 3, 0, 0, 0, 0, 0), 99999);   // off the board
}

// The library found the tables through the folder's links to Debian's
// table folders; a folder holding one scheme only works as well.
TEST_F(GaviotaLibrary, FindsTablesOfOneSchemeInASubfolder) {
  LibraryEntries lib(gaviota_library_file());
  ASSERT_NE(lib.load, nullptr);
  BitbaseFolder folder(gaviota_library_file(), {std::string(GAVIOTA_TABLES) + "/gtb2"});
  char path[512];
  std::snprintf(path, sizeof path, "%s", folder.path().c_str());
  EXPECT_EQ(lib.load(path, 1 << 20, 1), 1);
  EXPECT_GT(lib.probe(0, 4, 60, 2, 0, 0, 0, 0, 0), 0);
  // The tables in the folder itself.
  std::snprintf(path, sizeof path, "%s/gtb3/", GAVIOTA_TABLES);
  EXPECT_EQ(lib.load(path, 1 << 20, 1), 1);
  EXPECT_EQ(lib.probe(1, 4, 60, 4, 0, 0, 0, 0, 0), 0);
  // None at all: the earlier tables are gone too.
  TempDir empty;
  std::snprintf(path, sizeof path, "%s/", empty.path().c_str());
  EXPECT_EQ(lib.load(path, 1 << 20, 1), 0);
  EXPECT_EQ(lib.probe(0, 4, 60, 3, 0, 0, 0, 0, 0), 99999);
}

}  // namespace

namespace {

// Every search thread probes at once, without a lock of the engine's. With a
// cache far smaller than the tables, the threads keep reading and unpacking
// table blocks at the same time; every answer must still be the one a lone
// thread gets.
TEST(BitbaseThreads, ConcurrentProbesGiveTheSerialAnswers) {
  if (!gaviota_library_available()) GTEST_SKIP() << "libgaviotatb or /usr/share/gaviotatb is not installed";
  test_init_tables();
  LibraryEntries lib(gaviota_library_file());
  ASSERT_NE(lib.load, nullptr);
  auto folder = gaviota_folder();
  std::string path = folder->path();
  ASSERT_EQ(lib.load(path.data(), 256 << 10, 1), 1);

  struct Probe {
    int side, wk, bk, piece, square;
  };
  std::vector<Probe> probes;
  unsigned seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  const int codes[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
  while (probes.size() < 4000) {
    Probe p{next(2), next(64), next(64), codes[next(10)], next(64)};
    if (p.wk == p.bk || p.square == p.wk || p.square == p.bk) continue;
    probes.push_back(p);
  }
  std::vector<int> serial(probes.size());
  for (size_t i = 0; i < probes.size(); i++)
    serial[i] = lib.probe(probes[i].side, probes[i].wk, probes[i].bk, probes[i].piece, probes[i].square, 0, 0, 0, 0);

  constexpr int THREADS = 4;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++)
    threads.emplace_back([&, t] {
      // Each thread walks the list from its own starting point.
      for (size_t k = 0; k < probes.size(); k++) {
        const size_t i = (k + static_cast<size_t>(t) * probes.size() / THREADS) % probes.size();
        const Probe& p = probes[i];
        if (lib.probe(p.side, p.wk, p.bk, p.piece, p.square, 0, 0, 0, 0) != serial[i]) mismatches++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  int found = 0;
  for (int v : serial) found += v != BITBASE_NOT_FOUND;
  EXPECT_GT(found, 2000);
}

}  // namespace

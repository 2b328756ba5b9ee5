// Hostile input over the pipes: positions no game reaches, searches that
// must keep their time whatever the position, and a soak of random
// positions (legal ones from random play-outs and random boards with both
// kings) in which every answer must be a legal move or 0000.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.started());
    ASSERT_TRUE(engine_.skip_banner());
    ready();
  }
  void ready() { ASSERT_TRUE(engine_.ready()) << "no readyok"; }
  std::string bestmove(int timeout_ms) { return engine_.bestmove(timeout_ms); }
  EngineProcess engine_;
};

// The side to move could take the king (by a check it gives, or with kings
// side by side): reported, not searched, answered at once with 0000.
TEST_F(Hostile, SideToMoveGivingCheckIsNotSearched) {
  const char* fens[] = {
      "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
      "8/2p5/3p4/KP5r/1R3pk1/5P1P/8/8 w - - 0 1",
      "3kK3/8/8/8/8/8/3P1r2/5b2 w - - 0 1",
      "8/5pk1/6p1/8/3Q4/6PP/5PK1/1q6 w - - 0 1",
      "5N2pRk8nB15881RK",  // repaired by the reader into such a position
  };
  for (const char* go : {"go depth 6", "go movetime 50"}) {
    for (const char* fen : fens) {
      engine_.send(std::string("position fen ") + fen);
      auto t0 = Clock::now();
      engine_.send(go);
      EXPECT_EQ(bestmove(5000), "bestmove 0000") << fen << " / " << go;
      EXPECT_LT(ms_since(t0), 3000) << fen;
      ready();
    }
  }
  EXPECT_TRUE(engine_.wait_stderr_containing("search(): the side to move gives check; not searched", 2000));
  // The engine carries on as usual.
  engine_.send("position startpos");
  engine_.send("go depth 3");
  EXPECT_NE(bestmove(20000), "bestmove 0000");
}

TEST_F(Hostile, AMoveThatTakesAKingEndsTheMoveList) {
  engine_.send("position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8");
  EXPECT_TRUE(engine_.wait_stderr_containing("uci_position(): illegal move \"e7e8\"", 3000)) << engine_.stderr_text();
  engine_.send("go depth 5");
  EXPECT_EQ(bestmove(5000), "bestmove 0000");
}

TEST_F(Hostile, CheckmateByThreeCheckersGivesTheNullMove) {
  for (const char* fen : {"rnbq2nr/4k3/3pp1pB/KB1nbq2/r1p2p2/8/8/8 w - - 0 1",
                          "k7/8/8/8/8/1qqqqqqp/qq1qqqK1/8 w - - 0 1"}) {
    engine_.send(std::string("position fen ") + fen);
    engine_.send("go depth 5");
    EXPECT_EQ(bestmove(10000), "bestmove 0000") << fen;
  }
  // Three checkers with one escape: the king takes the rook next to it.
  engine_.send("position fen rq6/B7/3Rk3/6p1/N2PQ3/3P3R/BP4P1/1b2K3 b - - 0 1");
  engine_.send("go depth 5");
  std::string line = bestmove(10000);
  EXPECT_EQ(line.rfind("bestmove e6d6", 0), 0u) << line;
}

// Nine queens a side: even the one-ply search runs for minutes. Every phase
// keeps the move time and obeys stop and quit.
const char* const NINE_QUEENS = "qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - - 0 1";

TEST_F(Hostile, FixedMoveTimeIsKeptFromTheFirstNode) {
  for (int movetime : {10, 500}) {
    engine_.send(std::string("position fen ") + NINE_QUEENS);
    auto t0 = Clock::now();
    engine_.send("go movetime " + std::to_string(movetime));
    std::string line = bestmove(movetime + 3000);
    EXPECT_FALSE(line.empty()) << "no answer to go movetime " << movetime;
    EXPECT_NE(line, "bestmove 0000");
    EXPECT_LT(ms_since(t0), movetime + 1500);
  }
}

TEST_F(Hostile, StopAndQuitAreObeyedInTheOnePlySearch) {
  engine_.send(std::string("position fen ") + NINE_QUEENS);
  engine_.send("go depth 1");
  engine_.send("isready");
  EXPECT_TRUE(engine_.expect_line_starting("readyok", 3000));
  auto t0 = Clock::now();
  engine_.send("stop");
  std::string line = bestmove(3000);
  EXPECT_FALSE(line.empty()) << "stop not obeyed";
  EXPECT_NE(line, "bestmove 0000");
  EXPECT_LT(ms_since(t0), 2000);
  engine_.send("go infinite");
  engine_.send("quit");
  EXPECT_EQ(engine_.wait_exit(3000), 0);
}

TEST(HostileTools, PerftAtDepthZeroPrintsOnlyTheTotal) {
  EngineProcess::Options o;
  o.args = {"perft", "0"};
  EngineProcess tool(o);
  ASSERT_TRUE(tool.started());
  std::vector<std::string> out;
  while (auto l = tool.read_line(5000)) out.push_back(*l);
  EXPECT_EQ(tool.wait_exit(5000), 0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "") << "a root move was printed: " << out[0];
  bool total = false;
  for (const std::string& l : out) total = total || l == "Nodes searched: 1";
  EXPECT_TRUE(total);
}

TEST(HostileTools, EvalAndPerftStaySafeWhenTheSideToMoveGivesCheck) {
  for (const char* tool_name : {"perft", "eval"}) {
    EngineProcess::Options o;
    o.args = {tool_name};
    if (std::string(tool_name) == "perft") o.args.push_back("3");
    for (const char* w : {"4k3/4R3/8/8/8/8/8/4K3", "w", "-", "-", "0", "1"}) o.args.push_back(w);
    EngineProcess tool(o);
    ASSERT_TRUE(tool.started());
    while (tool.read_line(5000)) {
    }
    int status = tool.wait_exit(5000);
    EXPECT_TRUE(status == 0 || status == 1) << tool_name << " ended with " << status;
    if (std::string(tool_name) == "perft") {
      bool zero = false;
      for (const std::string& l : tool.lines_seen()) zero = zero || l == "Nodes searched: 0";
      EXPECT_TRUE(zero);
    }
  }
}

// ---- the soak ----

// A random board with both kings and up to max_men other men anywhere,
// pawns on the back ranks included: mostly positions no game reaches.
std::string random_board_fen(std::mt19937& rng, int max_men) {
  auto pos = test_position("8/8/8/8/8/8/8/8 w - - 0 1");
  auto empty_square = [&]() {
    for (;;) {
      Square sq = square_from_64[rng() % 64];
      if (pos->cells[sq] == EMPTY) return sq;
    }
  };
  pos->cells[empty_square()] = WHITE_KING;
  pos->cells[empty_square()] = BLACK_KING;
  const Piece men[] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN,
                       BLACK_PAWN, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN};
  int n = static_cast<int>(rng() % (max_men + 1));
  for (int i = 0; i < n; i++) pos->cells[empty_square()] = men[rng() % 10];
  pos->side_to_move = static_cast<int>(rng() % 2);
  // Rights the reader must drop where king or rook is missing.
  pos->castle_flags = rng() % 4 == 0 ? 15 : 0;
  char text[128];
  board_to_fen(*pos, text, sizeof text);
  return text;
}

// A position from a random play-out of the start position.
std::string random_playout_fen(std::mt19937& rng) {
  auto pos = test_position(START_FEN);
  int plies = static_cast<int>(rng() % 120);
  for (int i = 0; i < plies; i++) {
    MoveList list;
    gen_legal(list, *pos);
    if (list.count == 0) break;
    UndoRecord undo;
    board_make_move(*pos, list.moves[rng() % list.count], undo);
  }
  char text[128];
  board_to_fen(*pos, text, sizeof text);
  return text;
}

int env_number(const char* name, int fallback) {
  const char* env = std::getenv(name);
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : fallback;
}

// Each position is searched with go depth 4 and with go movetime 50. The
// answer must be a legal move of the position as the engine's own library
// reads it, or 0000 when it has none (or may not be searched); a depth
// search that runs long must still obey stop. TW_HOSTILE_SOAK_COUNT sets
// the number of positions (tools/hostile_soak.sh runs thousands) and
// TW_HOSTILE_SOAK_SEED the random series.
TEST_F(Hostile, RandomPositionsGiveLegalAnswers) {
  std::mt19937 rng(static_cast<unsigned>(env_number("TW_HOSTILE_SOAK_SEED", 20261222)));
  const int count = env_number("TW_HOSTILE_SOAK_COUNT", 40);
  int slow = 0;
  for (int i = 0; i < count; i++) {
    std::string fen = i % 2 ? random_board_fen(rng, i % 4 == 1 ? 30 : 12) : random_playout_fen(rng);
    auto pos = test_position(fen.c_str());
    MoveList legal;
    gen_legal(legal, *pos);
    for (const char* go : {"go depth 4", "go movetime 50"}) {
      engine_.send("position fen " + fen);
      engine_.send(go);
      std::string line = bestmove(go[3] == 'd' ? 20000 : 3000);
      if (line.empty()) {
        slow++;
        engine_.send("stop");
        line = bestmove(3000);
        ASSERT_FALSE(line.empty()) << "hang: " << fen << " / " << go;
      }
      std::string text = line.substr(9, line.find(' ', 9) - 9);
      if (legal.count == 0) {
        EXPECT_EQ(text, "0000") << fen << " / " << go;
      } else {
        Move m = move_from_text(*pos, text.c_str());
        bool found = false;
        for (int k = 0; k < legal.count; k++) found = found || legal.moves[k] == m;
        EXPECT_TRUE(found) << "illegal " << line << " in " << fen << " / " << go;
      }
    }
    ASSERT_EQ(engine_.stderr_text().find("runtime error"), std::string::npos) << fen << "\n" << engine_.stderr_text();
    ASSERT_EQ(engine_.stderr_text().find("Sanitizer"), std::string::npos) << fen << "\n" << engine_.stderr_text();
  }
  ready();
  std::printf("hostile soak: %d positions, %d depth searches needed stop\n", count, slow);
}

}  // namespace

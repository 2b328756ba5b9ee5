// The search as a front end drives it: go with depth, movetime and clock
// limits, infinite and ponder searches released by stop and ponderhit,
// commands served while the engine thinks, the ways a search can end, the
// info lines it sends and the bestmove it plays, on 1 to 16 threads in every
// style. And what front ends send beyond the clock: node limits, searchmoves,
// negative or missing arguments, a reader that goes away, the debug log
// switched and closed while many threads search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/cpu.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Every info line the search may send, one pattern per format.
const std::regex INFO_FORMATS[] = {
    std::regex("info multipv \\d+ depth \\d+ seldepth \\d+ score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)? "
               "time \\d+ nodes \\d+ pv( [a-h][1-8][a-h][1-8][nbrq]?)+"),
    std::regex("info depth \\d+ seldepth \\d+ score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)? time \\d+ "
               "nodes \\d+ pv( [a-h][1-8][a-h][1-8][nbrq]?)+"),
    std::regex("info depth \\d+"),
    std::regex("info depth \\d+ seldepth \\d+ time \\d+ nodes \\d+ nps \\d+"),
    std::regex("info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \\d+"),
    std::regex("info time \\d+ nodes \\d+ nps \\d+ cpuload \\d+"),
    std::regex("info hashfull \\d+"),
};

bool is_info_line_of_a_known_format(const std::string& line) {
  for (const std::regex& r : INFO_FORMATS)
    if (std::regex_match(line, r)) return true;
  return false;
}

void expect_info_lines_well_formed(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.rfind("info", 0) == 0) {
      EXPECT_TRUE(is_info_line_of_a_known_format(line)) << line;
    }
}

int count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) n++;
  return n;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The completed depths reported by "info depth D seldepth S time ..." lines.
std::vector<int> completed_depths(const std::vector<std::string>& lines) {
  static const std::regex done("info depth (\\d+) seldepth \\d+ time \\d+ nodes \\d+ nps \\d+");
  std::vector<int> depths;
  std::smatch m;
  for (const std::string& line : lines)
    if (std::regex_match(line, m, done)) depths.push_back(std::stoi(m[1]));
  return depths;
}

// The bestmove line names a legal move of the position (a FEN, or the start
// position when empty) and a ponder move only when it is legal after it.
void expect_legal_bestmove(const std::string& line, const std::string& fen = "") {
  static bool tables = false;
  if (!tables) {
    test_init_tables();
    tables = true;
  }
  auto w = words(line);
  ASSERT_GE(w.size(), 2u) << line;
  ASSERT_EQ(w[0], "bestmove") << line;
  Position pos;
  board_from_fen(pos, fen.empty() ? START_FEN : fen.c_str());
  MoveList list;
  gen_legal(list, pos);
  Move best = move_from_text(pos, w[1].c_str());
  bool found = false;
  for (int i = 0; i < list.count; i++) found = found || list.moves[i] == best;
  ASSERT_TRUE(found) << "not a legal move: " << line;
  if (w.size() == 2) return;
  ASSERT_EQ(w.size(), 4u) << line;
  ASSERT_EQ(w[2], "ponder") << line;
  UndoRecord undo;
  board_make_move(pos, best, undo);
  Move reply = move_from_text(pos, w[3].c_str());
  gen_legal(list, pos);
  found = false;
  for (int i = 0; i < list.count; i++) found = found || list.moves[i] == reply;
  EXPECT_TRUE(found) << "ponder move not legal after the best move: " << line;
}

// The lines an engine sends during the next period_ms.
std::vector<std::string> read_for(EngineProcess& engine, int period_ms) {
  std::vector<std::string> out;
  auto end = Clock::now() + std::chrono::milliseconds(period_ms);
  for (;;) {
    long long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    auto line = engine.read_line(static_cast<int>(left));
    if (!line) break;
    out.push_back(*line);
  }
  return out;
}

// An engine past uci and isready, with the given options set.
class SearchProtocol : public ::testing::Test {
 protected:
  void start(const std::vector<std::pair<std::string, std::string>>& options = {}) {
    ASSERT_TRUE(engine_.started());
    engine_.send("uci");
    ASSERT_TRUE(engine_.expect_line_starting("uciok"));
    for (const auto& [name, value] : options) engine_.send("setoption name " + name + " value " + value);
    ready();
  }
  void ready(int timeout_ms = 5000) { ASSERT_TRUE(engine_.ready(timeout_ms)) << "no readyok"; }
  // The bestmove line of the running search, within timeout_ms.
  std::string bestmove(int timeout_ms) { return engine_.bestmove(timeout_ms); }
  // The lines that arrive during the next period_ms.
  std::vector<std::string> drain(int period_ms) { return read_for(engine_, period_ms); }
  void TearDown() override { expect_info_lines_well_formed(engine_.lines_seen()); }
  EngineProcess engine_;
};

TEST_F(SearchProtocol, GoDepthSearchesExactlyToThatDepth) {
  start();
  for (int depth : {1, 4, 7}) {
    size_t first = engine_.lines_seen().size();
    engine_.send("position startpos moves e2e4 e7e5");
    engine_.send("go depth " + std::to_string(depth));
    std::string line = bestmove(60000);
    ASSERT_FALSE(line.empty()) << "no bestmove for depth " << depth;
    expect_legal_bestmove(line, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    std::vector<std::string> lines(engine_.lines_seen().begin() + first, engine_.lines_seen().end());
    std::vector<int> done = completed_depths(lines);
    ASSERT_FALSE(done.empty());
    // Depth 1 is the silent pre-search: the first reported depth is 2.
    int expect_last = depth < 2 ? 2 : depth;
    EXPECT_EQ(done.back(), expect_last);
    for (size_t i = 0; i < done.size(); i++) EXPECT_EQ(done[i], static_cast<int>(i) + 2);
    // The result line of the played depth comes just before the bestmove.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("info depth " + std::to_string(expect_last) + " seldepth ", 0), 0u)
        << lines[lines.size() - 2];
    EXPECT_EQ(count_starting(lines, "bestmove"), 1);
  }
}

TEST_F(SearchProtocol, GoMovetimeEndsOnTime) {
  start();
  engine_.send("position startpos");
  auto t0 = Clock::now();
  engine_.send("go movetime 400");
  std::string line = bestmove(10000);
  long long elapsed = ms_since(t0);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  // The normal budget is movetime / 0.75, the hard limit movetime / 0.15.
  EXPECT_GE(elapsed, 200);
  EXPECT_LE(elapsed, 4000);
}

struct ClockCase {
  const char* go;
  long long at_least_ms;
  long long at_most_ms;
};

TEST_F(SearchProtocol, ClockGoWithAndWithoutMovesToGo) {
  start();
  // 10 s each: a reserve of 5 % and 5 s leaves 4.5 s. Without movestogo the
  // move gets 1/32 of it and at most 0.9 s; with two moves to go it gets
  // about half, the normal budget capped at 1 s, at most 2.8 s.
  const ClockCase cases[] = {
      {"go wtime 10000 btime 10000", 0, 3000},
      {"go wtime 10000 btime 10000 winc 0 binc 0 movestogo 2", 500, 6000},
      {"go wtime 3000 btime 3000", 0, 1500},  // nothing left after the reserve
  };
  for (const ClockCase& c : cases) {
    engine_.send("position startpos");
    auto t0 = Clock::now();
    engine_.send(c.go);
    std::string line = bestmove(20000);
    long long elapsed = ms_since(t0);
    ASSERT_FALSE(line.empty()) << c.go;
    expect_legal_bestmove(line);
    EXPECT_GE(elapsed, c.at_least_ms) << c.go;
    EXPECT_LE(elapsed, c.at_most_ms) << c.go;
    std::printf("[ measure  ] %s: bestmove after %lld ms\n", c.go, elapsed);
  }
}

TEST_F(SearchProtocol, GoInfiniteWaitsForStopAndSendsOneBestmove) {
  start();
  engine_.send("position startpos");
  engine_.send("go infinite");
  auto early = drain(700);
  EXPECT_EQ(count_starting(early, "bestmove"), 0);
  auto t0 = Clock::now();
  engine_.send("stop");
  std::string line = bestmove(5000);
  long long stop_ms = ms_since(t0);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  EXPECT_LE(stop_ms, 1000);
  std::printf("[ measure  ] stop to bestmove: %lld ms\n", stop_ms);
  // A second stop has nothing left to release.
  engine_.send("stop");
  auto later = drain(500);
  EXPECT_EQ(count_starting(later, "bestmove"), 0);
  ready();
  EXPECT_EQ(count_starting(engine_.lines_seen(), "bestmove"), 1);
}

TEST_F(SearchProtocol, InfiniteSearchThatRunsOutOfDepthStillWaits) {
  // One legal move: a tiny tree that the search runs through quickly, but
  // under go infinite the bestmove waits for stop.
  start();
  const std::string fen = "7k/R7/8/8/8/p7/8/6RK b - - 0 1";
  engine_.send("position fen " + fen);
  engine_.send("go infinite");
  auto lines = drain(1500);
  EXPECT_EQ(count_starting(lines, "bestmove"), 0);
  // Under go infinite not even the depth limit of a single move ends it.
  std::vector<int> done = completed_depths(lines);
  ASSERT_FALSE(done.empty());
  EXPECT_GT(done.back(), 7);
  engine_.send("stop");
  std::string line = bestmove(3000);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(words(line)[1], "a3a2");
  expect_legal_bestmove(line, fen);
}

TEST_F(SearchProtocol, SingleLegalMoveStopsAtDepthSeven) {
  start();
  const std::string fen = "7k/R7/8/8/8/p7/8/6RK b - - 0 1";
  engine_.send("position fen " + fen);
  engine_.send("go depth 20");
  std::string line = bestmove(20000);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(words(line)[1], "a3a2");
  std::vector<int> done = completed_depths(engine_.lines_seen());
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), 7);
}

TEST_F(SearchProtocol, PonderhitReleasesThePonderSearch) {
  start();
  engine_.send("position startpos moves e2e4");
  engine_.send("go ponder wtime 10000 btime 10000");
  // The budgets (at most about a second here) pass while pondering, but the
  // search goes on.
  auto early = drain(1500);
  EXPECT_EQ(count_starting(early, "bestmove"), 0);
  auto t0 = Clock::now();
  engine_.send("ponderhit");
  std::string line = bestmove(5000);
  ASSERT_FALSE(line.empty());
  EXPECT_LE(ms_since(t0), 2000) << "the spent budget ends the search at the next poll";
  expect_legal_bestmove(line, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  engine_.send("ponderhit");
  engine_.send("stop");
  EXPECT_EQ(count_starting(drain(400), "bestmove"), 0);
}

TEST_F(SearchProtocol, StopEndsThePonderSearch) {
  start();
  engine_.send("position startpos");
  engine_.send("go ponder wtime 60000 btime 60000");
  EXPECT_EQ(count_starting(drain(500), "bestmove"), 0);
  engine_.send("stop");
  std::string line = bestmove(3000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  EXPECT_EQ(count_starting(drain(300), "bestmove"), 0);
}

TEST_F(SearchProtocol, PonderSearchThatEndsByItselfWaitsForPonderhit) {
  start({{"Search Depth", "3"}});
  engine_.send("position startpos");
  engine_.send("go ponder wtime 60000 btime 60000");
  auto lines = drain(1000);
  EXPECT_EQ(count_starting(lines, "bestmove"), 0);
  engine_.send("ponderhit");
  std::string line = bestmove(2000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
}

TEST_F(SearchProtocol, IsreadyDuringASearchIsAnsweredAtOnce) {
  start();
  engine_.send("position startpos");
  engine_.send("go infinite");
  drain(300);
  long long worst = 0;
  for (int i = 0; i < 5; i++) {
    auto t0 = Clock::now();
    engine_.send("isready");
    ASSERT_TRUE(engine_.expect_line_starting("readyok", 2000));
    long long ms = ms_since(t0);
    if (ms > worst) worst = ms;
  }
  EXPECT_LE(worst, 500);
  std::printf("[ measure  ] isready to readyok during a search: at most %lld ms\n", worst);
  EXPECT_EQ(count_starting(engine_.lines_seen(), "bestmove"), 0) << "isready does not stop the search";
  engine_.send("stop");
  ASSERT_FALSE(bestmove(3000).empty());
}

TEST_F(SearchProtocol, QuitDuringASearchEndsTheProcess) {
  start({{"Number of Threads", "4"}});
  engine_.send("position startpos");
  engine_.send("go infinite");
  drain(300);
  engine_.send("quit");
  EXPECT_EQ(engine_.wait_exit(3000), 0);
  EXPECT_EQ(count_starting(engine_.lines_seen(), "bestmove"), 0);
}

TEST_F(SearchProtocol, EndOfInputDuringASearchEndsTheProcess) {
  start({{"Number of Threads", "2"}});
  engine_.send("position startpos");
  engine_.send("go infinite");
  drain(300);
  engine_.close_input();
  EXPECT_EQ(engine_.wait_exit(3000), 0);
}

TEST(SearchTimeRules, EasyMoveAnswersEarlyOnlyWhenOneMoveIsFarAhead) {
  // 60 s on the clock gives a normal time of 1.6 s, a quarter more (2.03 s)
  // for the first search after the options changed. Winning the queen is
  // far ahead of every other move and stays best: the easy-move rule ends
  // the search after an eighth of the normal time (0.25 s), in the middle of
  // an iteration if need be, long before the extended time (3.05 s). From the
  // start position no move is far ahead, so nothing may end the search before
  // 0.6 of the normal time. The same holds on several threads.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string(threads) + " threads");
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    ASSERT_TRUE(engine.expect_line_starting("uciok"));
    engine.send(std::string("setoption name Number of Threads value ") + threads);
    engine.send("isready");
    ASSERT_TRUE(engine.expect_line_starting("readyok", 10000));
    engine.send("position fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    auto t0 = Clock::now();
    engine.send("go wtime 60000 btime 60000");
    auto line = engine.expect_line_starting("bestmove", 10000);
    ASSERT_TRUE(line.has_value());
    // Sanitized searches poll the clock less often.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int easy_bound_ms = 2000;
#else
    const int easy_bound_ms = 1000;
#endif
    EXPECT_LE(ms_since(t0), easy_bound_ms) << "the easy move was not played early";
    EXPECT_EQ(words(*line)[1], "d2d5");

    engine.send("position startpos");
    t0 = Clock::now();
    engine.send("go wtime 60000 btime 60000");
    line = engine.expect_line_starting("bestmove", 10000);
    ASSERT_TRUE(line.has_value());
    EXPECT_GE(ms_since(t0), 900) << "a search without an easy move ended early";
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(3000), 0);
  }
}

// In a game each search starts on the table the previous one left, full of
// deeper results for the positions two plies on. They must help, not
// hinder: a rook against a lone king, searched to depth 16, then its
// continuation two plies on to depth 12, takes about as many nodes as the
// continuation from an empty table (the table of the deeper search once
// kept out the new results wherever its own could not cut the window, and
// the same continuation took twenty times as many).
TEST_F(SearchProtocol, ASearchOnTheTableOfADeeperOneCostsNoMoreThanAFreshOne) {
  start();
  const std::string krk = "position fen 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
  auto nodes_of = [&](const std::string& position, int depth) -> long long {
    size_t first = engine_.lines_seen().size();
    engine_.send(position);
    engine_.send("go depth " + std::to_string(depth));
    if (bestmove(120000).empty()) return -1;
    long long nodes = -1;
    static const std::regex last("info depth \\d+ seldepth \\d+ time \\d+ nodes (\\d+) nps \\d+");
    std::smatch m;
    for (size_t i = first; i < engine_.lines_seen().size(); i++)
      if (std::regex_match(engine_.lines_seen()[i], m, last)) nodes = std::stoll(m[1]);
    return nodes;
  };
  ASSERT_GT(nodes_of(krk, 16), 0);
  const long long continued = nodes_of(krk + " moves d2d5 e8e7", 12);
  engine_.send("ucinewgame");
  const long long fresh = nodes_of(krk + " moves d2d5 e8e7", 12);
  ASSERT_GT(continued, 0);
  ASSERT_GT(fresh, 0);
  std::printf("[ measure  ] depth 12 after a depth-16 search: %lld nodes; from an empty table: %lld\n", continued,
              fresh);
  EXPECT_LE(continued, 3 * fresh);
}

TEST_F(SearchProtocol, MultiPvReportsTheFirstThreeMoves) {
  start({{"MultiPV", "3"}});
  engine_.send("position startpos");
  engine_.send("go depth 6");
  std::string line = bestmove(60000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  // At every reported depth the three first moves come with numbers 1, 2, 3
  // and three different moves.
  static const std::regex merge("info multipv (\\d) depth (\\d+) .* pv ([a-h][1-8][a-h][1-8][nbrq]?).*");
  std::vector<std::string> first_move[64][4];
  std::smatch m;
  for (const std::string& l : engine_.lines_seen())
    if (std::regex_match(l, m, merge)) {
      int pv = std::stoi(m[1]), depth = std::stoi(m[2]);
      ASSERT_GE(pv, 1);
      ASSERT_LE(pv, 3);
      first_move[depth][pv].push_back(m[3]);
    }
  for (int depth = 2; depth <= 6; depth++) {
    for (int pv = 1; pv <= 3; pv++) EXPECT_FALSE(first_move[depth][pv].empty()) << depth << " " << pv;
    if (!first_move[depth][2].empty() && !first_move[depth][3].empty()) {
      EXPECT_NE(first_move[depth][2].front(), first_move[depth][3].front()) << depth;
    }
  }
}

TEST_F(SearchProtocol, MultiPvOnThreadsSendsTheBestLinesOfEachCompletedDepthByRank) {
  // The engine caps its threads at the processors it may run on, and the
  // child inherits this process's affinity: on one processor it searches
  // alone, and what this test looks for cannot happen.
  if (platform_cpu_count() < 2) GTEST_SKIP() << "one processor: the engine runs a single thread";
  start({{"MultiPV", "3"}, {"Number of Threads", "4"}});
  engine_.send("position startpos");
  engine_.send("go depth 8");
  std::string line = bestmove(60000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  // Per depth: numbers 1, 2, 3 once each, three different moves, the scores
  // falling (or equal) with the number.
  static const std::regex merge("info multipv (\\d+) depth (\\d+) .*score cp (-?\\d+) .* pv ([a-h][1-8][a-h][1-8][nbrq]?).*");
  struct Line {
    int pv, score;
    std::string move;
  };
  std::map<int, std::vector<Line>> sets;
  std::smatch m;
  for (const std::string& l : engine_.lines_seen())
    if (std::regex_match(l, m, merge)) sets[std::stoi(m[2])].push_back({std::stoi(m[1]), std::stoi(m[3]), m[4]});
  ASSERT_FALSE(sets.empty());
  EXPECT_GE(sets.rbegin()->first, 8) << "the lines of the played depth";
  for (const auto& [depth, lines] : sets) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> moves;
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(lines[i].pv, static_cast<int>(i) + 1);
      moves.insert(lines[i].move);
      if (i > 0) {
        EXPECT_LE(lines[i].score, lines[i - 1].score);
      }
    }
    EXPECT_EQ(moves.size(), 3u) << "each move once";
  }
}

TEST_F(SearchProtocol, MultiPvOutsideItsRangeIsClamped) {
  start({{"MultiPV", "0"}});
  engine_.send("position startpos");
  engine_.send("go depth 3");
  std::string line = bestmove(20000);
  ASSERT_FALSE(line.empty());
  for (const std::string& l : engine_.lines_seen())
    if (l.rfind("info multipv ", 0) == 0) {
      EXPECT_EQ(l.rfind("info multipv 1 ", 0), 0u) << l;
    }
  engine_.send("setoption name MultiPV value 500");
  engine_.send("go depth 3");
  ASSERT_FALSE(bestmove(20000).empty());
}

TEST_F(SearchProtocol, NoLegalMoveGivesTheNullMove) {
  start();
  const char* fens[] = {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/8/6QK/8/8/8/8/8 b - - 0 1"};
  for (const char* fen : fens) {
    engine_.send(std::string("position fen ") + fen);
    engine_.send("go depth 5");
    EXPECT_EQ(bestmove(5000), "bestmove 0000") << fen;
  }
}

TEST_F(SearchProtocol, PositionWithoutBothKingsIsNotSearched) {
  start();
  engine_.send("position fen 8/8/8/3Q4/8/8/8/4K3 w - - 0 1");
  size_t first = engine_.lines_seen().size();
  engine_.send("go depth 5");
  EXPECT_EQ(bestmove(5000), "bestmove 0000");
  EXPECT_TRUE(engine_.wait_stderr_containing("search(): ", 2000)) << engine_.stderr_text();
  std::vector<std::string> lines(engine_.lines_seen().begin() + first, engine_.lines_seen().end());
  EXPECT_TRUE(completed_depths(lines).empty());
  // The engine goes on normally afterwards.
  engine_.send("position startpos");
  engine_.send("go depth 3");
  std::string line = bestmove(20000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
}

// The node total of the status line that comes with the bestmove: the last
// "info time ... nodes N ..." line before it.
long long final_node_count(const std::vector<std::string>& lines) {
  long long nodes = -1;
  for (const std::string& line : lines) {
    long long t = 0, n = 0;
    if (std::sscanf(line.c_str(), "info time %lld nodes %lld nps", &t, &n) == 2) nodes = n;
    if (line.rfind("bestmove", 0) == 0) break;
  }
  return nodes;
}

TEST_F(SearchProtocol, GoNodesStopsAfterAboutThatManyNodesOfAllThreads) {
  start();
  for (const char* threads : {"1", "3"}) {
    engine_.send(std::string("setoption name Number of Threads value ") + threads);
    ready();
    for (long long limit : {3000LL, 40000LL}) {
      SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(limit) + " nodes");
      size_t first = engine_.lines_seen().size();
      engine_.send("position startpos moves d2d4");
      engine_.send("go nodes " + std::to_string(limit));
      std::string line = bestmove(30000);
      ASSERT_FALSE(line.empty()) << "no bestmove";
      expect_legal_bestmove(line, "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1");
      std::vector<std::string> lines(engine_.lines_seen().begin() + first, engine_.lines_seen().end());
      long long nodes = final_node_count(lines);
      EXPECT_GE(nodes, limit);
      EXPECT_LE(nodes, limit + limit / 2);
      std::printf("[ measure  ] go nodes %lld on %s threads: %lld nodes\n", limit, threads, nodes);
    }
  }
}

TEST_F(SearchProtocol, SearchmovesRestrictsTheRootToTheListedLegalMoves) {
  // White mates with Rd8; a search that may only play h3 or Kf1 must not.
  const std::string fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  struct Case {
    const char* go;
    std::vector<std::string> allowed;
    int depth;  // deepest reported depth
  } cases[] = {
      {"go depth 4 searchmoves h2h3 g1f1", {"h2h3", "g1f1"}, 4},
      {"go searchmoves h2h3 g1f1 d1d2 depth 3", {"h2h3", "g1f1", "d1d2"}, 3},
      // Texts that are no legal move are left out.
      {"go searchmoves e2e4 h2h3 a1a8 d1d9 depth 3", {"h2h3"}, 3},
      // None legal: the whole root is searched, and the mate found.
      {"go searchmoves e2e4 d1e8 depth 3", {"d1d8"}, 3},
      {"go depth 3 searchmoves d1d8", {"d1d8"}, 3},
  };
  start();
  for (const char* threads : {"1", "3"}) {
    engine_.send(std::string("setoption name Number of Threads value ") + threads);
    ready();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(threads) + " threads: " + c.go);
      size_t first = engine_.lines_seen().size();
      engine_.send("position fen " + fen);
      engine_.send(c.go);
      std::string line = bestmove(30000);
      ASSERT_FALSE(line.empty());
      expect_legal_bestmove(line, fen);
      std::string best = words(line)[1];
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), best), c.allowed.end()) << line;
      // Every reported line starts with an allowed move.
      std::vector<std::string> lines(engine_.lines_seen().begin() + first, engine_.lines_seen().end());
      for (const std::string& l : lines) {
        size_t pv = l.find(" pv ");
        if (l.rfind("info", 0) != 0 || pv == std::string::npos) continue;
        std::string move = words(l.substr(pv + 4))[0];
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), move), c.allowed.end()) << l;
      }
      // The moves after searchmoves end at the next keyword: its depth
      // counts. (With several threads a small tree's depths are not all
      // reported, so the depth is checked on one.)
      if (std::string(threads) == "1") {
        std::vector<int> done = completed_depths(lines);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back(), c.depth);
      }
    }
  }
}

TEST_F(SearchProtocol, NegativeClockCountsAsEmpty) {
  // A GUI that lags may send a clock a little below zero: the engine then
  // answers after its shortest search instead of searching until stop.
  start();
  const struct {
    const char* position;
    const char* go;
    const char* fen;
  } cases[] = {
      {"position startpos", "go wtime -100 btime 5000", ""},
      {"position startpos moves e2e4", "go wtime 5000 btime -1 winc 100 binc 100",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
  };
  for (const auto& c : cases) {
    engine_.send(c.position);
    auto t0 = Clock::now();
    engine_.send(c.go);
    std::string line = bestmove(10000);
    ASSERT_FALSE(line.empty()) << c.go;
    expect_legal_bestmove(line, c.fen);
    EXPECT_LE(ms_since(t0), 3000) << c.go;
  }
}

TEST_F(SearchProtocol, NegativeOrMissingArgumentsGiveTheSmallestLimit) {
  start();
  const char* const gos[] = {
      "go movetime -1", "go depth -1", "go mate -1",  "go nodes -5", "go movetime",
      "go depth",       "go mate",     "go nodes",    "go wtime",    "go btime 60000 wtime",
  };
  for (const char* go : gos) {
    engine_.send("position startpos");
    auto t0 = Clock::now();
    engine_.send(go);
    std::string line = bestmove(10000);
    ASSERT_FALSE(line.empty()) << go << ": no bestmove";
    expect_legal_bestmove(line);
    EXPECT_LE(ms_since(t0), 3000) << go;
  }
  EXPECT_TRUE(engine_.wait_stderr_containing("parse_go(): missing argument\n", 2000));
}

TEST_F(SearchProtocol, ArgumentsBeyondTheirRangeSaturate) {
  // Mate in 2^30 moves is no limit at all: the search runs until stop.
  start();
  engine_.send("position startpos");
  engine_.send("go mate 1073741824");
  EXPECT_EQ(count_starting(drain(500), "bestmove"), 0);
  engine_.send("stop");
  std::string line = bestmove(5000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  // The lowest MultiPV there is reads as 1.
  engine_.send("setoption name MultiPV value -2147483648");
  engine_.send("go depth 3");
  line = bestmove(20000);
  ASSERT_FALSE(line.empty());
  expect_legal_bestmove(line);
  for (const std::string& l : engine_.lines_seen())
    if (l.rfind("info multipv ", 0) == 0) {
      EXPECT_EQ(l.rfind("info multipv 1 ", 0), 0u) << l;
    }
}

TEST_F(SearchProtocol, AClosedOutputEndsTheProcess) {
  // The front end stops reading (it closed its end of the engine's output)
  // but keeps the engine's input open: the next line the engine writes fails
  // and ends it, as the end of input would.
  start({{"Number of Threads", "2"}});
  engine_.send("position startpos");
  engine_.send("go infinite");
  drain(300);
  engine_.close_output();
  EXPECT_EQ(engine_.wait_exit(10000), 0);
}

TEST_F(SearchProtocol, MateIsFoundAndReportedAsMate) {
  start();
  const std::string fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  engine_.send("position fen " + fen);
  engine_.send("go depth 4");
  std::string line = bestmove(20000);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(words(line)[1], "d1d8");
  bool mate_line = false;
  for (const std::string& l : engine_.lines_seen()) mate_line = mate_line || l.find(" score mate 1 ") != std::string::npos;
  EXPECT_TRUE(mate_line);
}

TEST(SearchDebugLog, DriverAndHelpersLogTheirSteps) {
  // The engine caps its threads at the processors it may run on, and the
  // child inherits this process's affinity: on one processor it searches
  // alone, and what this test looks for cannot happen.
  if (platform_cpu_count() < 2) GTEST_SKIP() << "one processor: the engine runs a single thread";
  TempDir dir;
  EngineProcess::Options options;
  options.working_dir = dir.path();
  {
    EngineProcess engine(options);
    engine.send("uci");
    ASSERT_TRUE(engine.expect_line_starting("uciok"));
    engine.send("setoption name Number of Threads value 2");
    engine.send("debug on");
    engine.send("position startpos");
    engine.send("go depth 4");
    auto line = engine.expect_line_starting("bestmove", 20000);
    ASSERT_TRUE(line.has_value());
    engine.send("quit");
    ASSERT_EQ(engine.wait_exit(3000), 0);
  }
  auto log = dir.read_file("vask.log");
  ASSERT_TRUE(log.has_value());
  const char* steps[] = {
      "search_clear().\n\r",
      "before 1-ply search in search().\n\r",
      "after 1-ply search in search().\n\r",
      "resume_threads()\n\r",
      "resume_threads(), ThreadId = 1\n\r",
      "start of search_smp(int ThreadId), ThreadId == 0\n\r",
      "start of search_smp(int ThreadId), ThreadId == 1\n\r",
      "search_thread(), search_smp() exited and thread stopped, ThreadId = 1\n\r",
      "search(), search_smp(0) exited, ThreadId = 0\n\r",
      "search(), all_stopped\n\r",
      "search(), after get_last_complete_depth()\n\r",
      "send_best_move() after sending",
      "parse_go() after send_best_move()\n\r",
  };
  for (const char* step : steps) EXPECT_NE(log->find(step), std::string::npos) << step;
  // The driver's own steps come in order.
  size_t before = log->find("before 1-ply search"), after = log->find("after 1-ply search");
  size_t exited = log->find("search(), search_smp(0) exited"), stopped = log->find("search(), all_stopped");
  EXPECT_LT(before, after);
  EXPECT_LT(after, exited);
  EXPECT_LT(exited, stopped);
}

TEST(SearchDebugLog, QuitAndDebugSwitchesWhileEightThreadsLog) {
  // Every thread writes to the log while the command loop switches it on and
  // off and, at quit, closes it. Under ThreadSanitizer any unguarded access
  // ends the engine with a report instead of status 0.
  for (int delay_ms : {200, 700, 1500}) {
    SCOPED_TRACE("quit after " + std::to_string(delay_ms) + " ms");
    TempDir dir;
    EngineProcess::Options options;
    options.working_dir = dir.path();
    EngineProcess engine(options);
    ASSERT_TRUE(engine.skip_banner());
    engine.send("debug on");
    engine.send("setoption name Number of Threads value 8");
    engine.send("position startpos");
    engine.send("go infinite");
    read_for(engine, delay_ms / 2);
    engine.send("debug off");
    engine.send("debug on");
    read_for(engine, delay_ms / 2);
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(10000), 0) << engine.stderr_text();
    EXPECT_EQ(count_starting(engine.lines_seen(), "bestmove"), 0);
    auto log = dir.read_file("vask.log");
    ASSERT_TRUE(log.has_value());
    const std::string end = "quit\n\rEXIT_SUCCESS\n\r";
    ASSERT_GE(log->size(), end.size());
    EXPECT_EQ(log->substr(log->size() - end.size()), end);
  }
}

// ---- threads ----

struct ThreadCase {
  const char* threads;
  const char* style;
  const char* per_depth;
};

TEST(SearchThreads, EveryCountStyleAndThreadsPerDepthEndsTheSearch) {
  // Odd counts leave a mixed search with fewer positional than tactical
  // threads, a text outside the three styles mixes the kinds as well, and
  // "Threads Per Depth" 16 is at least every count: each kind must still
  // complete its depths.
  const char* counts[] = {"1", "2", "3", "4", "5", "8", "16"};
  const char* styles[] = {"Tactical", "Positional", "Mixed", "Nonsense"};
  const char* per_depths[] = {"1", "2", "16"};
  for (const char* threads : counts) {
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    ASSERT_TRUE(engine.expect_line_starting("uciok"));
    engine.send(std::string("setoption name Number of Threads value ") + threads);
    for (const char* style : styles) {
      for (const char* per_depth : per_depths) {
        SCOPED_TRACE(std::string(threads) + " threads, " + style + ", " + per_depth + " per depth");
        engine.send(std::string("setoption name Playing Style value ") + style);
        engine.send(std::string("setoption name Threads Per Depth value ") + per_depth);
        engine.send("isready");
        ASSERT_TRUE(engine.expect_line_starting("readyok", 10000));
        size_t first = engine.lines_seen().size();
        engine.send("position startpos moves d2d4 g8f6");
        engine.send("go depth 6");
        auto line = engine.expect_line_starting("bestmove", 60000);
        ASSERT_TRUE(line.has_value()) << "the search did not end";
        expect_legal_bestmove(*line, "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2");
        std::vector<std::string> lines(engine.lines_seen().begin() + first, engine.lines_seen().end());
        expect_info_lines_well_formed(lines);
        // Thread 0 reports the depths it completes as the complete ones, so
        // the reported depths only ever rise.
        std::vector<int> done = completed_depths(lines);
        for (size_t i = 1; i < done.size(); i++) EXPECT_LT(done[i - 1], done[i]);
        // The played depth's result line comes just before the bestmove: the
        // search ends once depth 6 is complete, so the deepest completed
        // depth, the one played, is 6 or deeper.
        static const std::regex result("info depth (\\d+) seldepth \\d+ score .*");
        std::smatch m;
        ASSERT_GE(lines.size(), 2u);
        const std::string& before = lines[lines.size() - 2];
        ASSERT_TRUE(std::regex_match(before, m, result)) << before;
        EXPECT_GE(std::stoi(m[1]), 6);
        if (std::string(threads) == "1") {
          EXPECT_EQ(std::stoi(m[1]), 6);
        }
      }
    }
    // The same engine, with the helpers parked, searches again and quits.
    engine.send("go movetime 200");
    ASSERT_TRUE(engine.expect_line_starting("bestmove", 10000).has_value());
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(3000), 0);
  }
}

TEST(SearchGame, SelfPlayGameWithLegalMovesThroughout) {
  // A front end's game: the moves so far after "position startpos moves",
  // then a short search, for a whole game's worth of plies.
  test_init_tables();
  EngineProcess engine;
  engine.send("uci");
  ASSERT_TRUE(engine.expect_line_starting("uciok"));
  engine.send("setoption name Number of Threads value 3");
  engine.send("ucinewgame");
  engine.send("isready");
  ASSERT_TRUE(engine.expect_line_starting("readyok"));
  Position pos;
  board_from_fen(pos, START_FEN);
  std::string moves;
  for (int ply = 0; ply < 40; ply++) {
    engine.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
    engine.send(ply % 2 ? "go movetime 40" : "go wtime 8000 btime 8000 winc 100 binc 100");
    auto line = engine.expect_line_starting("bestmove", 10000);
    ASSERT_TRUE(line.has_value()) << "ply " << ply;
    auto w = words(*line);
    ASSERT_GE(w.size(), 2u);
    MoveList list;
    gen_legal(list, pos);
    if (list.count == 0) {
      EXPECT_EQ(w[1], "0000") << "game over at ply " << ply;
      break;
    }
    Move m = move_from_text(pos, w[1].c_str());
    bool legal = false;
    for (int i = 0; i < list.count; i++) legal = legal || list.moves[i] == m;
    ASSERT_TRUE(legal) << "ply " << ply << ": " << *line;
    UndoRecord undo;
    board_make_move(pos, m, undo);
    moves += " " + w[1];
  }
  expect_info_lines_well_formed(engine.lines_seen());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(3000), 0);
}

TEST(SearchThreads, StopWithManyThreadsIsPrompt) {
  EngineProcess engine;
  engine.send("uci");
  ASSERT_TRUE(engine.expect_line_starting("uciok"));
  engine.send("setoption name Number of Threads value 16");
  engine.send("setoption name Threads Per Depth value 2");
  engine.send("position startpos");
  for (int round = 0; round < 3; round++) {
    engine.send("go infinite");
    read_for(engine, 400);
    auto t0 = Clock::now();
    engine.send("stop");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sixteen sanitized threads on a loaded test machine answer slowly; the
    // bound here only says that the stop is not lost.
    const int bound_ms = 10000;
#else
    const int bound_ms = 1500;
#endif
    auto line = engine.expect_line_starting("bestmove", bound_ms + 3500);
    ASSERT_TRUE(line.has_value()) << "round " << round;
    EXPECT_LE(ms_since(t0), bound_ms);
    expect_legal_bestmove(*line);
  }
  expect_info_lines_well_formed(engine.lines_seen());
}

}  // namespace

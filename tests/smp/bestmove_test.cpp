// The best-move choice: legality of a depth's move and reply, the deeper
// result of UseBetterDeeper, the fallbacks that keep the bestmove legal, and
// the lines send_best_move writes.
#include <cstdio>
#include <regex>
#include <string>

#include "board/makemove.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/bestmove.h"
#include "smp/smp_fixture.h"
#include "smp/state.h"

namespace {

// Writes search results by hand into the shared SearchBestAtDepth table, then checks which depth
// is chosen and what is printed, with no search run. The choice also reads the globals
// last_complete_depth and thread_count, so tests set these to frame each situation. The loops that
// test the choice call search_clear first, so that no row can pick a record left by the row before
// it.
class BestMoveTest : public SmpTest {
 protected:
  // SearchBestAtDepth[depth] := move with the pv given as texts (each
  // decoded in the position where it is played).
  void set_depth(int depth, const char* move, std::initializer_list<const char*> pv, int value,
                 int bound = BOUND_EXACT) {
    SearchBest& r = SearchBestAtDepth[depth];
    r.move = move ? root_move(move) : MOVE_NONE;
    r.value = value;
    r.bound = bound;
    // Moves are played on a copy, so root_position stays as the tests set it.
    Position pos = root_position;
    int i = 0;
    for (const char* text : pv) {
      Move m = move_of(pos, text);
      // An illegal move is stored as well, because several cases need a record that holds one.
      r.pv[i++] = m;
      UndoRecord undo;
      // An illegal move is not played, so the side to move stays the same for the next text: after
      // "e2e5", "e7e5" is decoded with White still to move.
      if (bestmove_is_legal(pos, m)) board_make_move(pos, m, undo);
    }
    // Ends the pv and cuts off a longer one from an earlier call. In BestAndPonderLegal the second
    // row would otherwise keep e7e5 in pv[1] from the first and count as legal.
    r.pv[i] = MOVE_NONE;
  }
  // The last line of send_best_move's output, and all of it.
  std::string run_send(std::vector<std::string>* all = nullptr) {
    StdoutCapture capture;
    send_best_move();
    auto lines = capture.lines();
    if (all) *all = lines;
    // A send that prints nothing yields an empty string, since back() on an empty vector is
    // undefined.
    return lines.empty() ? "" : lines.back();
  }
};

struct LegalCase {
  const char* move;
  std::initializer_list<const char*> pv;
  bool legal;
};

TEST_F(BestMoveTest, BestAndPonderLegal) {
  const LegalCase cases[] = {
      {"e2e4", {"e2e4", "e7e5"}, true},
      {"e2e4", {"e2e4"}, false},          // a one-move pv has no reply
      {"e2e4", {"d2d4", "e7e5"}, false},  // the pv does not start with the move
      {"e2e5", {"e2e5", "e7e5"}, false},  // the move is not legal
      {"e2e4", {"e2e4", "e7e4"}, false},  // the reply is not legal
      {"e2e4", {"e2e4", "d2d4"}, false},  // the reply is the wrong side's move
      {nullptr, {}, false},
  };
  for (const LegalCase& c : cases) {
    set_depth(6, c.move, c.pv, 10);
    EXPECT_EQ(best_and_ponder_legal(6), c.legal) << (c.move ? c.move : "none");
  }
}

TEST_F(BestMoveTest, BestmoveIsLegalNeedsALegalMoveNotJustAPseudoLegalOne) {
  // White is in check from the rook on e8: a2a3 is a pawn move of the
  // position but leaves the king in check.
  set_root("4r1k1/8/8/8/8/8/P7/4K3 w - - 0 1");
  Position pos = root_position;
  EXPECT_FALSE(bestmove_is_legal(pos, root_move("a2a3")));
  EXPECT_TRUE(bestmove_is_legal(pos, root_move("e1d2")));
  // On e2 the king is still on the rook's open file; d2 above leaves it.
  EXPECT_FALSE(bestmove_is_legal(pos, root_move("e1e2")));
  EXPECT_FALSE(bestmove_is_legal(pos, MOVE_NULL));
  EXPECT_FALSE(bestmove_is_legal(pos, MOVE_NONE));
}

TEST_F(BestMoveTest, OneThreadPlaysTheCompleteDepth) {
  last_complete_depth = 5;
  set_depth(5, "e2e4", {"e2e4", "e7e5"}, 10);
  // Depth 6 has a legal reply and 50 beats 10, so only the thread count keeps the choice at 5.
  set_depth(6, "d2d4", {"d2d4", "d7d5"}, 50);
  EXPECT_EQ(bestmove_choose_depth(), 5);
}

// The deeper result at depth 10 is measured against a fixed score of 10 at depth 9, so a value of
// 10 is a tie, which goes to the deeper depth, and 9 loses.
struct DeeperCase {
  const char* name;
  int deeper_value;
  std::initializer_list<const char*> deeper_pv;
  int expect;
};

TEST_F(BestMoveTest, UseBetterDeeperWithSeveralThreads) {
  thread_count = 2;
  const DeeperCase cases[] = {
      {"equal score, legal reply: deeper", 10, {"d2d4", "d7d5"}, 10},
      {"better score: deeper", 40, {"d2d4", "d7d5"}, 10},
      {"worse score: stays", 9, {"d2d4", "d7d5"}, 9},
      {"one-move pv: stays", 10, {"d2d4"}, 9},
      {"illegal reply: stays", 10, {"d2d4", "d2d3"}, 9},
      {"nobody finished it: stays", VALUE_NONE, {"d2d4", "d7d5"}, 9},
  };
  for (const DeeperCase& c : cases) {
    search_clear();
    last_complete_depth = 9;
    set_depth(9, "e2e4", {"e2e4", "e7e5"}, 10);
    set_depth(10, "d2d4", c.deeper_pv, c.deeper_value);
    EXPECT_EQ(bestmove_choose_depth(), c.expect) << c.name;
  }
}

TEST_F(BestMoveTest, RejectedDeeperResultIsExplainedInTheDebugLog) {
  thread_count = 2;
  last_complete_depth = 9;
  set_depth(9, "e2e4", {"e2e4", "e7e5"}, 10);
  // The score ties, so the missing reply is the sole ground for rejection.
  set_depth(10, "d2d4", {"d2d4"}, 10);
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  debug_log = log;
  uci_debug = true;
  int chosen = bestmove_choose_depth();
  // Logging is switched off before the file is closed, so nothing can write to a closed stream.
  uci_debug = false;
  debug_log = nullptr;
  EXPECT_EQ(chosen, 9);
  // A stream open for update needs a repositioning call between writing and reading.
  std::rewind(log);
  std::string text;
  for (int c; (c = std::fgetc(log)) != EOF;) text += static_cast<char>(c);
  std::fclose(log);
  const std::string d4 = std::to_string(root_move("d2d4"));
  EXPECT_NE(text.find(" \n\rUseBetterDeeper, !best_and_ponder_legal(idepth) \n\rUseBetterDeeper, idepth == 10\n\r"
                      "UseBetterDeeper, SearchBestAtDepth[idepth]->move  == " + d4 + "\n\r"
                      "UseBetterDeeper, SearchBestAtDepth[idepth]->pv[0] == " + d4 + "\n\r"
                      "UseBetterDeeper, SearchBestAtDepth[idepth]->pv[1] == 0\n\r"),
            std::string::npos)
      << text;
}

TEST_F(BestMoveTest, UseBetterDeeperLooksPastEmptyDepths) {
  thread_count = 4;
  last_complete_depth = 9;
  set_depth(9, "e2e4", {"e2e4", "e7e5"}, 10);
  // Depth 10 stays empty and must not end the scan; 12 beats the 10 of depth 9.
  set_depth(11, "c2c4", {"c2c4", "e7e5"}, 12);
  // Its 11 would beat depth 9's 10, so staying at 11 shows that the comparison is with the best
  // result taken so far.
  set_depth(12, "g1f3", {"g1f3", "g8f6"}, 11);  // worse than depth 11's
  EXPECT_EQ(bestmove_choose_depth(), 11);
}

// An expected depth of -1 means that no depth holds a legal move.
struct FallbackCase {
  const char* name;
  const char* complete_move;  // nullptr: the complete depth's record is empty
  int complete_bound;
  const char* shallower_move;  // at depth 3
  int expect;
};

TEST_F(BestMoveTest, FallsBackToTheDeepestLegalResult) {
  const FallbackCase cases[] = {
      {"illegal move at the complete depth", "e2e5", BOUND_EXACT, "d2d4", 3},
      {"empty complete depth", nullptr, BOUND_NONE, "d2d4", 3},
      {"nothing legal anywhere", "e2e5", BOUND_EXACT, nullptr, -1},
      {"legal complete depth", "e2e4", BOUND_EXACT, "d2d4", 5},
  };
  for (const FallbackCase& c : cases) {
    search_clear();
    last_complete_depth = 5;
    // The pv has one move on purpose: the fallback asks for a legal best move, not for a reply.
    if (c.complete_move) set_depth(5, c.complete_move, {c.complete_move}, 10, c.complete_bound);
    if (c.shallower_move) set_depth(3, c.shallower_move, {c.shallower_move}, 0);
    EXPECT_EQ(bestmove_choose_depth(), c.expect) << c.name;
  }
}

TEST_F(BestMoveTest, SendsBestAndPonderAfterStatusAndDepthLines) {
  last_complete_depth = 5;
  set_depth(5, "e2e4", {"e2e4", "e7e5", "g1f3"}, 33);
  std::vector<std::string> lines;
  EXPECT_EQ(run_send(&lines), "bestmove e2e4 ponder e7e5");
  // Stops the test here if lines are missing, as the checks below index them directly.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("info time \\d+ nodes \\d+ nps \\d+ cpuload \\d+"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("info hashfull \\d+"))) << lines[1];
  // rfind with position 0 tests for a prefix; the time that follows varies from run to run.
  EXPECT_EQ(lines[2].rfind("info depth 5 seldepth 0 score cp 33 time ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find(" pv e2e4 e7e5 g1f3"), std::string::npos) << lines[2];
}

TEST_F(BestMoveTest, PonderMoveOnlyWhenLegalAfterTheBestMove) {
  last_complete_depth = 5;
  set_depth(5, "e2e4", {"e2e4"}, 0);
  EXPECT_EQ(run_send(), "bestmove e2e4") << "a one-move pv (a book move) has no ponder move";
  // Written directly because set_depth would decode d2d4 with Black to move. It overwrites the end
  // mark, so the next line sets a new one.
  SearchBestAtDepth[5].pv[1] = root_move("d2d4");  // white's move again: not a reply
  SearchBestAtDepth[5].pv[2] = MOVE_NONE;
  EXPECT_EQ(run_send(), "bestmove e2e4");
}

TEST_F(BestMoveTest, NoLegalMoveOrNoKingsGiveTheNullMove) {
  const char* fens[] = {
      "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",  // black is mated
      "7k/8/6QK/8/8/8/8/8 b - - 0 1",    // black is stalemated
      "8/8/8/8/8/8/8/4K3 w - - 0 1",     // no black king
      "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",  // two white kings
  };
  for (const char* fen : fens) {
    set_root(fen);
    search_clear();
    // The depth rule records 63 when there are no root moves, so here the complete depth has an
    // empty record.
    last_complete_depth = 63;
    EXPECT_EQ(run_send(), "bestmove 0000") << fen;
  }
}

TEST_F(BestMoveTest, NoResultAtAllPlaysTheFirstLegalMove) {
  set_root("7k/8/8/8/8/8/8/K7 w - - 0 1");
  // Depth 1 counts as complete but holds no move, so the move must come from the position itself.
  // The king on a1 has three, and the test does not depend on their order.
  last_complete_depth = 1;
  std::string line = run_send();
  EXPECT_TRUE(line == "bestmove a1a2" || line == "bestmove a1b1" || line == "bestmove a1b2") << line;
}

TEST_F(BestMoveTest, MateScoreIsRemembered) {
  last_complete_depth = 5;
  set_depth(5, "e2e4", {"e2e4", "e7e5"}, 29999);
  // Starts from false so that a true value can only come from the send.
  last_best_was_mate = false;
  run_send();
  EXPECT_TRUE(last_best_was_mate.load());
  // An ordinary score must clear the flag again, not just leave it as it was.
  set_depth(5, "e2e4", {"e2e4", "e7e5"}, 100);
  run_send();
  EXPECT_FALSE(last_best_was_mate.load());
}

}  // namespace

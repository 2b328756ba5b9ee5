// Reporting: score conversion, pv text, the info line formats, the merge of
// thread results into the per-depth best and who reports what.
#include <cstring>
#include <regex>
#include <string>

#include "board/move.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/report.h"
#include "smp/smp_fixture.h"
#include "smp/state.h"

namespace {

// A search value and the signed mate distance in moves expected for it; 0 stands for a value that
// is not a mate score.
struct MateCase {
  int value;
  int mate;
};

// The table fits (30001 - v) / 2 for a winning value v and -((30000 + v) / 2) for a losing one,
// fractions dropped: 29997 gives 4 / 2 = 2, and -29997 gives 3 / 2, so -1. The rows at 29745 and
// 29744 (and their negatives) pin the edge of the mate range, and 30000 itself lies outside it.
TEST(ReportScore, MateDistanceOfValues) {
  const MateCase cases[] = {
      {29999, 1},  {29998, 1},  {29997, 2},  {29745, 128}, {29744, 0}, {30000, 0},  {-29998, -1},
      {-29997, -1}, {-29996, -2}, {-29745, -127}, {-29744, 0}, {-29999, 0}, {-30000, 0}, {0, 0},
      {150, 0},
  };
  for (const MateCase& c : cases) EXPECT_EQ(report_mate_moves(c.value), c.mate) << "value " << c.value;
}

struct ScoreCase {
  int value;
  int bound;
  const char* text;  // nullptr: no line
};

// The bound word is added to cp and mate scores alike, and an exact score gets none. 29995 is 5
// below 30000, so it reads mate 3, while 30000 and -30000 are no mate distances and print as cp.
TEST(ReportScore, ScoreTextWithBoundWords) {
  const ScoreCase cases[] = {
      {35, BOUND_EXACT, "cp 35"},
      {-12, BOUND_LOWER, "cp -12 lowerbound"},
      {7, BOUND_UPPER, "cp 7 upperbound"},
      {29999, BOUND_EXACT, "mate 1"},
      {29995, BOUND_LOWER, "mate 3 lowerbound"},
      {-29998, BOUND_UPPER, "mate -1 upperbound"},
      {30000, BOUND_LOWER, "cp 30000 lowerbound"},
      {-30000, BOUND_EXACT, "cp -30000"},
      {35, BOUND_NONE, nullptr},
  };
  for (const ScoreCase& c : cases) {
    char buf[64] = "untouched";
    bool made = report_score_text(c.value, c.bound, buf, sizeof buf);
    // Without a bound there is no result to print; only the return value is checked here, so the
    // buffer's content after a refusal is left open.
    if (c.text == nullptr) {
      EXPECT_FALSE(made) << c.value;
    } else {
      EXPECT_TRUE(made) << c.value;
      EXPECT_STREQ(buf, c.text);
    }
  }
}

// The limit itself still counts as too short: 0.5 seconds gives 0, while 0.51 gives the true
// quotient.
TEST(ReportScore, NpsIsZeroUpToHalfASecond) {
  EXPECT_EQ(report_nps(100000, 0.0), 0.0);
  EXPECT_EQ(report_nps(100000, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(report_nps(100000, 0.51), 100000 / 0.51);
  EXPECT_DOUBLE_EQ(report_nps(3000000, 2.0), 1500000.0);
}

class ReportPvTest : public SmpTest {};

TEST_F(ReportPvTest, PvTextStopsAtTerminatorOrNullMove) {
  Move pv[PV_MAX] = {root_move("e2e4"), root_move("e7e5"), root_move("g1f3"), MOVE_NONE};
  char text[REPORT_PV_TEXT_MAX];
  EXPECT_TRUE(report_pv_text(pv, text, sizeof text));
  EXPECT_STREQ(text, "e2e4 e7e5 g1f3");
  // The null move now sits at index 1 with g1f3 still behind it, so the text must end after the
  // first move and not skip over the gap.
  pv[1] = MOVE_NULL;
  EXPECT_TRUE(report_pv_text(pv, text, sizeof text));
  EXPECT_STREQ(text, "e2e4");
  // An empty pv is a success with empty text, unlike the unterminated pv in the next test, which
  // returns false.
  pv[0] = MOVE_NONE;
  EXPECT_TRUE(report_pv_text(pv, text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST_F(ReportPvTest, PvWithoutTerminatorIsOneBlank) {
  Move pv[PV_MAX];
  // Every slot holds a real move, so a scan for the end finds none within PV_MAX entries.
  for (Move& m : pv) m = root_move("g1f3");
  char text[REPORT_PV_TEXT_MAX];
  EXPECT_FALSE(report_pv_text(pv, text, sizeof text));
  EXPECT_STREQ(text, " ");
}

TEST_F(ReportPvTest, LongPvIsCutToWholeMovesWithin511Characters) {
  // 255 moves of four letters need 255 * 5 - 1 characters: far more than fit.
  Move pv[PV_MAX];
  for (int i = 0; i < PV_MAX - 1; i++) pv[i] = root_move(i % 2 ? "g8f6" : "g1f3");
  pv[PV_MAX - 1] = MOVE_NONE;
  char text[REPORT_PV_TEXT_MAX];
  ASSERT_TRUE(report_pv_text(pv, text, sizeof text));
  std::string s = text;
  EXPECT_LE(s.size(), 511u);
  EXPECT_EQ(s.size(), 102u * 5 - 1);  // 102 whole moves fit, the 103rd would need 514
  // The moves alternate from index 0, so the 102nd has the odd index 101 and must be g8f6; a cut
  // in the middle of a move would show here.
  EXPECT_EQ(s.substr(s.size() - 4), "g8f6");
  EXPECT_TRUE(std::regex_match(s, std::regex("([a-h][1-8][a-h][1-8] )*[a-h][1-8][a-h][1-8]")));
}

// The patterns are used with regex_match, which must cover the whole line, so extra fields or a
// trailing character fail. The pv part accepts any text, including none.
const std::regex MERGE_LINE(
    "info multipv \\d+ depth \\d+ seldepth \\d+ score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)? time \\d+ "
    "nodes \\d+ pv .*");
const std::regex DEPTH_RESULT_LINE(
    "info depth \\d+ seldepth \\d+ score (cp -?\\d+|mate -?\\d+)( lowerbound| upperbound)? time \\d+ nodes \\d+ pv "
    ".*");

// Times are passed in milliseconds with a fraction and come out rounded: 1234.4 prints 1234 and
// 0.6 prints 1. The node count 9876543210 does not fit in 32 bits, so a narrower conversion would
// show. The merge line differs from the depth line by its leading multipv number.
TEST(ReportFormat, MergeAndDepthLinesExactText) {
  char line[REPORT_LINE_MAX];
  ASSERT_TRUE(report_format_merge_line(line, sizeof line, 2, 9, 14, -23, BOUND_UPPER, 1234.4, 9876543210ULL,
                                       "e2e4 e7e5"));
  EXPECT_STREQ(line,
               "info multipv 2 depth 9 seldepth 14 score cp -23 upperbound time 1234 nodes 9876543210 pv e2e4 e7e5");
  EXPECT_TRUE(std::regex_match(line, MERGE_LINE));
  ASSERT_TRUE(report_format_depth_line(line, sizeof line, 12, 20, 29997, BOUND_EXACT, 0.6, 5, "d1h5"));
  EXPECT_STREQ(line, "info depth 12 seldepth 20 score mate 2 time 1 nodes 5 pv d1h5");
  EXPECT_TRUE(std::regex_match(line, DEPTH_RESULT_LINE));
  // Both formatters refuse a record without a bound, the same rule as for the score text.
  EXPECT_FALSE(report_format_depth_line(line, sizeof line, 3, 3, 10, BOUND_NONE, 0, 0, "e2e4"));
  EXPECT_FALSE(report_format_merge_line(line, sizeof line, 1, 3, 3, 10, BOUND_NONE, 0, 0, "e2e4"));
}

// ---- merging ----

class MergeTest : public SmpTest {
 protected:
  // The base set-up comes first because it clears the search state. The root list counts are then
  // filled in by hand, 20 being the number of legal moves in the start position; no move list is
  // generated here.
  void SetUp() override {
    SmpTest::SetUp();
    search_roots[0].list.count = 20;
    search_roots[1].list.count = 20;
  }
  // Stands in for a search: it fills one thread's record for one depth, which the merge functions
  // then read. A null reply gives a pv of one move. The MOVE_NONE at the end is required, since a
  // pv without a terminator does not convert to text.
  void record(ThreadId t, int depth, const char* move, const char* reply, int value, int bound) {
    SearchBest& rec = thread_best[t][depth];
    rec.move = root_move(move);
    rec.value = value;
    rec.bound = bound;
    rec.pv[0] = static_cast<Move>(rec.move);
    Position after = root_position;
    rec.pv[1] = reply ? move_of(after, reply) : MOVE_NONE;
    rec.pv[2] = MOVE_NONE;
  }
};

TEST_F(MergeTest, HigherOrEqualValueReplacesLowerDoesNot) {
  // Depth 5 is not the one being reported (last_complete_depth is 0), so
  // this only merges.
  record(0, 5, "e2e4", "e7e5", 20, BOUND_EXACT);
  search_report_and_update_best(5, 0);
  EXPECT_EQ(SearchBestAtDepth[5].move, root_move("e2e4"));
  EXPECT_EQ(SearchBestAtDepth[5].value, 20);

  // 19 is below the stored 20, so the first move stays.
  record(0, 5, "d2d4", "d7d5", 19, BOUND_EXACT);
  search_report_and_update_best(5, 0);
  EXPECT_EQ(SearchBestAtDepth[5].move, root_move("e2e4"));

  // An equal value is enough to replace, even when it is only a lower bound, and move, bound and
  // pv must all come from the same record.
  record(0, 5, "g1f3", "g8f6", 20, BOUND_LOWER);
  search_report_and_update_best(5, 0);
  EXPECT_EQ(SearchBestAtDepth[5].move, root_move("g1f3"));
  EXPECT_EQ(SearchBestAtDepth[5].bound, BOUND_LOWER);
  EXPECT_EQ(SearchBestAtDepth[5].pv[0], root_move("g1f3"));
  EXPECT_EQ(SearchBestAtDepth[5].pv[2], MOVE_NONE);
}

// Depth 2 is the one above the complete depth, so a change there matters to the output. The helper
// does not print it but sets pending_report and pending_depth. The steps build on each other, as
// the merged record is kept from one step to the next.
TEST_F(MergeTest, HelperChangeLeavesANoteForThreadZero) {
  thread_count = 2;
  last_complete_depth = 1;
  main_phase = false;
  struct Step {
    const char* move;
    int value;
    bool pending;  // a change: thread 0 must report it
  };
  const Step steps[] = {
      {"e2e4", 10, true},   // first result of the depth
      {"e2e4", 30, false},  // same move, better score: no change of move
      {"d2d4", 30, true},   // equal score, other move: replaces and counts as a change
      {"c2c4", 29, false},  // worse: nothing
  };
  for (const Step& s : steps) {
    // Cleared before each step so that a note seen afterwards comes from this step alone.
    pending_report = false;
    pending_depth = 0;
    record(1, 2, s.move, nullptr, s.value, BOUND_EXACT);
    StdoutCapture capture;
    search_report_and_update_best(2, 1);
    // text() puts standard output back before the comparison is judged, so a failure message
    // reaches the real output and not the capture file.
    EXPECT_EQ(capture.text(), "") << "helpers never print results";
    EXPECT_EQ(pending_report.load(), s.pending) << s.move << " " << s.value;
    EXPECT_EQ(pending_depth.load(), s.pending ? 2 : 0);
  }
}

TEST_F(MergeTest, ThreadZeroReportsOnlyTheDepthAboveTheCompleteOne) {
  main_phase = true;
  last_complete_depth = 1;
  search_roots[0].cur_index = 0;
  record(0, 3, "e2e4", "e7e5", 25, BOUND_EXACT);
  {
    StdoutCapture capture;
    search_report_and_update_best(3, 0);
    EXPECT_EQ(capture.text(), "") << "depth 3 is merged silently";
  }
  EXPECT_EQ(SearchBestAtDepth[3].move, root_move("e2e4"));
  // Depth 2 is last_complete_depth + 1, so the same kind of record that was silent at depth 3 now
  // produces a line.
  record(0, 2, "e2e4", "e7e5", 25, BOUND_EXACT);
  StdoutCapture capture;
  search_report_and_update_best(2, 0);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], MERGE_LINE)) << lines[0];
  EXPECT_NE(lines[0].find("info multipv 1 depth 2 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" score cp 25 time "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" pv e2e4 e7e5"), std::string::npos) << lines[0];
}

// Depth 1 is the one above the complete depth 0, so the depth rule would allow a line; main_phase
// being false is what keeps it silent, and the merge still happens.
TEST_F(MergeTest, PreSearchSendsNothing) {
  main_phase = false;
  last_complete_depth = 0;
  record(0, 1, "e2e4", "e7e5", 25, BOUND_EXACT);
  StdoutCapture capture;
  search_report_and_update_best(1, 0);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(SearchBestAtDepth[1].move, root_move("e2e4"));
}

TEST_F(MergeTest, MultiPvReportsEachOfTheFirstMovesWithItsNumber) {
  main_phase = true;
  last_complete_depth = 1;
  // This is a zero-based index: 2 means that root moves 0, 1 and 2 each get a line.
  multipv_last = 2;
  struct Step {
    int index;
    const char* move;
    int value;
    const char* expect;  // nullptr: no line
  };
  const Step steps[] = {
      {0, "e2e4", 30, "info multipv 1 depth 2 "},
      {1, "d2d4", 20, "info multipv 2 depth 2 "},  // worse, but one of the first three
      {2, "c2c4", 10, "info multipv 3 depth 2 "},
      {3, "g1f3", 5, nullptr},                     // worse and past the first three
      {4, "b1c3", 40, "info multipv 1 depth 2 "},  // a later move that beats the first
  };
  // The merged best stays at 30 from the first step until 40 beats it. Index 1 with 20 is
  // therefore reported by its position as multipv 2, index 3 with 5 is dropped, and index 4 with
  // 40 is reported as multipv 1 although it lies past the first three.
  for (const Step& s : steps) {
    search_roots[0].cur_index = s.index;
    record(0, 2, s.move, "e7e5", s.value, BOUND_EXACT);
    StdoutCapture capture;
    search_report_and_update_best(2, 0);
    auto lines = capture.lines();
    if (s.expect == nullptr) {
      EXPECT_TRUE(lines.empty()) << s.move;
    } else {
      ASSERT_EQ(lines.size(), 1u) << s.move;
      EXPECT_EQ(lines[0].rfind(s.expect, 0), 0u) << lines[0];
      // The pv is that of the move just searched, even where the merged best is still another
      // move.
      EXPECT_NE(lines[0].find(std::string(" pv ") + s.move), std::string::npos) << lines[0];
    }
  }
  // An ASSERT that fails above skips this line; SmpTest::SetUp resets the value as well for the
  // next test of the fixture.
  multipv_last = 0;
}

// At depth 4 the values are 10, 15 and 15, so thread 2 wins the tie over thread 1 and brings its
// lower bound along. Depth 5 has no record and stays empty, yet depth 6 behind the gap is still
// merged.
TEST_F(MergeTest, RedoTakesTheLastThreadWithTheTopValue) {
  thread_count = 3;
  record(0, 4, "e2e4", nullptr, 10, BOUND_EXACT);
  record(1, 4, "d2d4", nullptr, 15, BOUND_EXACT);
  record(2, 4, "c2c4", nullptr, 15, BOUND_LOWER);
  record(0, 6, "g1f3", nullptr, 3, BOUND_UPPER);
  StdoutCapture capture;
  redo_search_report_and_update_best();
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(SearchBestAtDepth[4].move, root_move("c2c4"));
  EXPECT_EQ(SearchBestAtDepth[4].value, 15);
  EXPECT_EQ(SearchBestAtDepth[4].bound, BOUND_LOWER);
  EXPECT_EQ(SearchBestAtDepth[6].move, root_move("g1f3"));
  EXPECT_EQ(SearchBestAtDepth[5].bound, BOUND_NONE);
}

// The line takes the larger seldepth of 7 and 11 and the node sum 1000 + 234 = 1234. Depth 5 was
// never recorded, so the second send must add nothing and one line remains.
TEST_F(MergeTest, DepthResultLineUsesLargestSeldepthAndNoLineForEmptyRecord) {
  thread_count = 2;
  thread_states[0].seldepth = 7;
  thread_states[1].seldepth = 11;
  thread_states[0].nodes = 1000;
  thread_states[1].nodes = 234;
  record(0, 4, "e2e4", "e7e5", 29999, BOUND_EXACT);
  search_report_and_update_best(4, 0);
  StdoutCapture capture;
  search_send_SearchBestAtDepth(4);
  search_send_SearchBestAtDepth(5);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], DEPTH_RESULT_LINE)) << lines[0];
  // The check stops before the time's number, as the test sets no elapsed time, and resumes at the
  // nodes.
  EXPECT_EQ(lines[0].rfind("info depth 4 seldepth 11 score mate 1 time ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" nodes 1234 pv e2e4 e7e5"), std::string::npos) << lines[0];
}

// The node sum of 6000000000 exceeds 32 bits. Over thread 0's 2.0 seconds it gives 3000000000 per
// second, and a load of 0.9876 prints in thousandths, rounded to 988.
TEST_F(MergeTest, StatusLinesFormat) {
  thread_count = 2;
  thread_states[0].nodes = 3000000000ULL;
  thread_states[1].nodes = 3000000000ULL;
  thread_states[0].elapsed = 2.0;
  thread_states[0].cpu_load = 0.9876;
  StdoutCapture capture;
  report_send_status();
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "info time 2000 nodes 6000000000 nps 3000000000 cpuload 988");
  // The fill depends on the hash table's content, so just the form of the line is checked.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("info hashfull \\d+"))) << lines[1];
}

}  // namespace

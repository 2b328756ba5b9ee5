// How threads divide the work: depth claims, the finished-depth rule,
// root-move claims, the root list order and the repetition count.
#include <string>
#include <vector>

#include "board/makemove.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/root.h"
#include "smp/smp_fixture.h"
#include "smp/state.h"
#include "smp/threads.h"

namespace {

class DepthClaimTest : public SmpTest {
 protected:
  void start(int threads, const char* style, const char* per_depth, int root_moves = 20) {
    thread_count = threads;
    option_set("Playing Style", style);
    option_set("Threads Per Depth", per_depth);
    search_clear();
    // Kinds are counted against the threads they have: the helpers must exist
    // (they stay parked).
    search_threads_create();
    for (int t = 0; t < MAX_THREADS; t++) search_roots[t].list.count = root_moves;
    lim_ = search_depth_admission(root_moves);
    // As the driver leaves it after its one-ply pre-search.
    last_complete_depth = 1;
    last_complete_depth_tactical = 1;
  }
  void TearDown() override {
    option_set("Playing Style", "Tactical");
    option_set("Threads Per Depth", "1");
    SmpTest::TearDown();
  }
  int lim_ = 1;
};

struct TakeStep {
  ThreadId thread;
  bool tactical;
  int last_depth;  // the depth the thread finished (1 at its start), marked done before it takes the next
  int expect;      // the depth it takes
};

struct TakeCase {
  const char* name;
  int threads;
  const char* style;
  const char* per_depth;
  std::vector<TakeStep> steps;
  int depth_limit = 0;  // "go depth N" when above 0
};

TEST_F(DepthClaimTest, ThreadsSpreadOverConsecutiveDepths) {
  const TakeCase cases[] = {
      {"one thread goes depth by depth", 1, "Tactical", "1", {{0, true, 1, 2}, {0, true, 2, 3}, {0, true, 3, 4}}},
      {"two threads, one per depth",
       2,
       "Tactical",
       "1",
       // Thread 1, done with 3 while 2 is still open, goes back to 2
       // rather than running ahead to 4.
       {{0, true, 1, 2}, {1, true, 1, 3}, {1, true, 3, 2}, {0, true, 2, 4}, {0, true, 4, 5}}},
      // No thread goes more than one past the lowest unfinished depth: the
      // third and fourth join depths 2 and 3 (the one with fewer threads,
      // the lower on a tie) instead of taking 4 and 5.
      {"four threads, one per depth, stay on the two lowest depths",
       4,
       "Tactical",
       "1",
       {{0, true, 1, 2}, {1, true, 1, 3}, {2, true, 1, 2}, {3, true, 1, 3}, {1, true, 3, 2}}},
      {"four threads, two per depth",
       4,
       "Positional",
       "2",
       {{0, false, 1, 2}, {1, false, 1, 2}, {2, false, 1, 3}, {3, false, 1, 3}, {0, false, 2, 3}}},
      // Mixed with four threads halves two per depth to one: the tactical
      // pair and the positional pair each take 2 and 3.
      {"mixed, each kind on its own",
       4,
       "Mixed",
       "2",
       {{0, true, 1, 2}, {1, true, 1, 3}, {2, false, 1, 2}, {3, false, 1, 3}}},
      {"threads per depth above the thread count",
       2,
       "Tactical",
       "16",
       {{0, true, 1, 2}, {1, true, 1, 2}, {0, true, 2, 3}}},
      // Thread 0 completes depth 2 while 3 is open: in a search without a
      // depth limit it runs one ahead to 4 ...
      {"four threads, no depth limit, the first done goes on to the next depth",
       4,
       "Tactical",
       "1",
       {{0, true, 1, 2}, {1, true, 1, 3}, {2, true, 1, 2}, {3, true, 1, 3}, {0, true, 2, 4}}},
      // ... but under "go depth 3" depth 4 could never play, so it joins 3.
      {"four threads, go depth 3, the first done joins the last depth",
       4,
       "Tactical",
       "1",
       {{0, true, 1, 2}, {1, true, 1, 3}, {2, true, 1, 2}, {3, true, 1, 3}, {0, true, 2, 3}},
       3},
  };
  for (const TakeCase& c : cases) {
    start(c.threads, c.style, c.per_depth);
    search_limits.depth_limited = c.depth_limit > 0;
    search_limits.depth_limit = c.depth_limit;
    for (const TakeStep& s : c.steps) {
      if (s.last_depth >= 2) {
        auto& done = s.tactical ? depth_done_tactical : depth_done_positional;
        done[s.thread][s.last_depth] = 1;
      }
      get_last_complete_depth();
      EXPECT_EQ(search_take_depth(s.thread, s.tactical, s.last_depth, lim_), s.expect)
          << c.name << ": thread " << s.thread << " after depth " << s.last_depth;
    }
  }
  search_limits.depth_limited = false;
}

TEST_F(DepthClaimTest, SingleRootMoveAdmitsOneThreadPerDepth) {
  start(4, "Tactical", "4", 1);
  EXPECT_EQ(lim_, 1);
  EXPECT_EQ(search_take_depth(0, true, 1, lim_), 2);
  EXPECT_EQ(search_take_depth(1, true, 1, lim_), 3);
}

TEST_F(DepthClaimTest, NoRootMoveLeavesNoDepth) {
  start(2, "Tactical", "1", 0);
  EXPECT_EQ(search_take_depth(0, true, 1, lim_), MAX_DEPTH);
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 63);
}

TEST_F(DepthClaimTest, LastTakableDepthIs63) {
  start(1, "Tactical", "1");
  EXPECT_EQ(search_take_depth(0, true, 62, lim_), 63);
  EXPECT_EQ(search_take_depth(0, true, 63, lim_), MAX_DEPTH);
}

TEST_F(DepthClaimTest, ThreadThatJoinedAFullDepthCompletesItAlone) {
  // Four threads, one per depth: threads 0 and 1 are admitted to depths 2
  // and 3, threads 2 and 3 join them and search every root move.
  start(4, "Tactical", "1");
  const int expect[] = {2, 3, 2, 3};
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(search_take_depth(t, true, 1, lim_), expect[t]);
    EXPECT_EQ(search_roots[t].joined, t >= 2) << "thread " << t;
  }
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 1);

  // Finishing depth 3 does not finish depth 2...
  depth_done_tactical[1][3] = 1;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 1);
  // ... the joined thread 2 finishing depth 2 does, by itself (it counts as
  // the whole admission), while thread 0 is still on it.
  depth_done_tactical[2][2] = lim_;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 3);
}

TEST_F(DepthClaimTest, KindShortOfThreadsStillCompletesItsDepths) {
  // Mixed halves "Threads Per Depth" for every text that is not "Tactical"
  // or "Positional", and each kind counts against the threads it has.
  struct Case {
    int threads;
    const char* style;
    const char* per_depth;
  };
  const Case cases[] = {{3, "Mixed", "3"}, {5, "Mixed", "5"}, {16, "Mixed", "16"}, {2, "Nonsense", "2"},
                        {3, "mixed", "2"},  {15, "Balanced", "15"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + std::to_string(c.threads) + "/" + c.per_depth);
    start(c.threads, c.style, c.per_depth);
    // Every thread takes a depth after the pre-search and finishes it.
    std::vector<int> taken;
    for (int t = 0; t < c.threads; t++) {
      const bool tactical = 2 * t < c.threads;
      taken.push_back(search_take_depth(t, tactical, 1, search_kind_admission(tactical, 20)));
    }
    get_last_complete_depth();
    EXPECT_EQ(last_complete_depth.load(), 1);
    for (int t = 0; t < c.threads; t++) {
      const bool tactical = 2 * t < c.threads;
      ASSERT_LT(taken[t], MAX_DEPTH);
      (tactical ? depth_done_tactical : depth_done_positional)[t][taken[t]] = 1;
    }
    get_last_complete_depth();
    EXPECT_GE(last_complete_depth.load(), 2) << "every thread finished what it took";
  }
}

TEST_F(DepthClaimTest, TwoPerDepthCountsOnlyWhenBothFinished) {
  start(2, "Tactical", "2");
  last_complete_depth = 1;
  EXPECT_EQ(search_take_depth(0, true, 1, lim_), 2);
  EXPECT_EQ(search_take_depth(1, true, 1, lim_), 2);
  depth_done_tactical[0][2] = 1;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 1);
  depth_done_tactical[1][2] = 1;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 2);
}

TEST_F(DepthClaimTest, MixedStyleTracksTheTacticalKindApart) {
  start(4, "Mixed", "1");
  last_complete_depth = 1;
  // Tactical threads 0 and 1 on depths 2 and 3, positional 2 and 3 as well.
  search_take_depth(0, true, 1, lim_);
  search_take_depth(1, true, 1, lim_);
  search_take_depth(2, false, 1, lim_);
  search_take_depth(3, false, 1, lim_);
  depth_done_tactical[0][2] = 1;
  depth_done_tactical[1][3] = 1;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 1) << "the positional threads have not finished depth 2";
  EXPECT_EQ(last_complete_depth_tactical.load(), 3);
  depth_done_positional[2][2] = 1;
  get_last_complete_depth();
  EXPECT_EQ(last_complete_depth.load(), 2);
}

TEST_F(DepthClaimTest, ThreadGivesUpADepthOthersHaveCompleted) {
  // Four threads, one per depth: threads 0 and 2 on depth 2, 1 and 3 on 3.
  start(4, "Tactical", "1");
  main_phase = true;
  const int taken[] = {2, 3, 2, 3};
  for (int t = 0; t < 4; t++) {
    ASSERT_EQ(search_take_depth(t, true, 1, lim_), taken[t]);
    thread_states[t].depth = taken[t];
  }
  get_last_complete_depth();
  for (int t = 0; t < 4; t++) EXPECT_FALSE(search_iteration_superseded(t)) << "nothing complete yet, thread " << t;

  // Thread 2 completes depth 2: thread 0, still on it, gives it up; the
  // threads on depth 3 go on.
  depth_done_tactical[2][2] = lim_;
  get_last_complete_depth();
  ASSERT_EQ(last_complete_depth.load(), 2);
  EXPECT_TRUE(search_iteration_superseded(0));
  EXPECT_TRUE(search_stopped(0)) << "its search unwinds";
  EXPECT_FALSE(search_stopped(1)) << "no other thread is stopped";
  EXPECT_FALSE(search_iteration_superseded(1));
  EXPECT_FALSE(search_iteration_superseded(3));
  EXPECT_FALSE(search_info[0].stop.load()) << "the search as a whole goes on";
  search_info[0].abandon = false;
  main_phase = false;
}

TEST_F(DepthClaimTest, NoThreadGivesUpAloneOrInThePreSearch) {
  start(1, "Tactical", "1");
  main_phase = true;
  thread_states[0].depth = 2;
  last_complete_depth = 5;  // even a stale record never stops a lone thread
  EXPECT_FALSE(search_iteration_superseded(0));
  EXPECT_FALSE(search_stopped(0));

  start(2, "Tactical", "1");
  main_phase = false;  // the one-ply pre-search of thread 0
  thread_states[0].depth = 1;
  last_complete_depth = 1;
  EXPECT_FALSE(search_iteration_superseded(0));
  EXPECT_FALSE(search_stopped(0));
}

// ---- root-move claims ----

class RootClaimTest : public SmpTest {};

TEST_F(RootClaimTest, SameStyleSkipsAClaimedMove) {
  const Move e4 = root_move("e2e4"), d4 = root_move("d2d4");
  EXPECT_TRUE(root_claim_take(5, e4, false, true));
  EXPECT_FALSE(root_claim_take(5, e4, false, true));
  EXPECT_FALSE(root_claim_take(5, e4, false, false));
  EXPECT_TRUE(root_claim_take(5, d4, false, true));
  EXPECT_TRUE(root_claim_take(6, e4, false, true)) << "claims are per depth";
  EXPECT_EQ(root_claim_count[5].load(), 2);
}

struct KindCase {
  bool first_tactical;   // who claimed the move
  bool second_tactical;  // the next thread to find it
  bool second_searches;
  bool third_tactical;
  bool third_searches;
};

TEST_F(RootClaimTest, MixedStyleLetsExactlyOneFurtherThreadSearch) {
  const KindCase cases[] = {
      {true, true, true, true, false},     {true, true, true, false, false}, {true, false, true, true, false},
      {false, false, true, true, false},   {false, true, true, false, false},
  };
  const Move m = root_move("g1f3");
  for (const KindCase& c : cases) {
    search_clear();
    EXPECT_TRUE(root_claim_take(3, m, true, c.first_tactical));
    EXPECT_EQ(root_claim_take(3, m, true, c.second_tactical), c.second_searches);
    EXPECT_EQ(root_claim_take(3, m, true, c.third_tactical), c.third_searches);
    EXPECT_FALSE(root_claim_take(3, m, true, !c.third_tactical));
  }
}

TEST_F(RootClaimTest, ReleasedMoveIsSearchedAgainAtThisDepthAndTheNext) {
  const Move m = root_move("e2e4");
  EXPECT_TRUE(root_claim_take(7, m, false, true));
  EXPECT_TRUE(root_claim_take(8, m, false, true));
  root_claim_release(7, m);
  EXPECT_EQ(root_claim_count[7].load(), 1) << "counts are not lowered";
  EXPECT_TRUE(root_claim_take(7, m, false, true));
  EXPECT_TRUE(root_claim_take(8, m, false, true));
  EXPECT_FALSE(root_claim_take(8, m, false, true));
  root_claim_release(MAX_DEPTH - 1, m);  // the last depth has no next one
}

TEST_F(RootClaimTest, FullTableRecordsNothingButLetsTheMoveBeSearched) {
  for (int i = 0; i < ROOT_CLAIM_MAX; i++) root_claim_take(9, static_cast<Move>(0x1000 + i), false, true);
  EXPECT_EQ(root_claim_count[9].load(), ROOT_CLAIM_MAX);
  const Move m = root_move("e2e4");
  EXPECT_TRUE(root_claim_take(9, m, false, true));
  EXPECT_TRUE(root_claim_take(9, m, false, true));
  EXPECT_EQ(root_claim_count[9].load(), ROOT_CLAIM_MAX);
}

// ---- root list order ----

TEST(RootListSort, StableHighestFirst) {
  MoveList list;
  const int scores[] = {5, VALUE_NONE, 30, 5, -30000, 30, VALUE_NONE, 7};
  list.count = 8;
  for (int i = 0; i < list.count; i++) {
    list.moves[i] = static_cast<Move>(100 + i);
    list.scores[i] = static_cast<int16_t>(scores[i]);
  }
  root_list_sort(list);
  const int expect_moves[] = {102, 105, 107, 100, 103, 104, 101, 106};
  for (int i = 0; i < list.count; i++) EXPECT_EQ(list.moves[i], expect_moves[i]) << i;
  for (int i = 1; i < list.count; i++) EXPECT_GE(list.scores[i - 1], list.scores[i]);
}

TEST(RootListSort, FullListOf256) {
  MoveList list;
  list.count = MOVE_LIST_SIZE;
  for (int i = 0; i < list.count; i++) {
    list.moves[i] = static_cast<Move>(i + 1);
    list.scores[i] = static_cast<int16_t>(i % 3);
  }
  root_list_sort(list);
  EXPECT_EQ(list.scores[0], 2);
  EXPECT_EQ(list.moves[0], 3);
  EXPECT_EQ(list.scores[MOVE_LIST_SIZE - 1], 0);
  EXPECT_EQ(list.moves[MOVE_LIST_SIZE - 1], MOVE_LIST_SIZE);
}

// ---- repetitions ----

class RepetitionTest : public SmpTest {
 protected:
  void play(Position& pos, const char* text) {
    UndoRecord undo;
    board_make_move(pos, move_of(pos, text), undo);
  }
};

TEST_F(RepetitionTest, CountsEarlierOccurrencesAtEvenDistances) {
  Position pos = root_position;
  const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  EXPECT_EQ(root_repetition_count(pos), 0);
  for (const char* m : moves) play(pos, m);
  EXPECT_EQ(root_repetition_count(pos), 1);
  for (const char* m : moves) play(pos, m);
  EXPECT_EQ(root_repetition_count(pos), 2);
  play(pos, "e2e4");
  EXPECT_EQ(root_repetition_count(pos), 0) << "a pawn move resets the count";
}

TEST_F(RepetitionTest, LookBackStaysWithinTheKeysKept) {
  // A set-up position may claim a long fifty-move count while the key stack
  // holds only a few keys; the look-back must not read below it.
  set_root("8/8/8/4k3/8/8/8/R3K3 w - - 90 100");
  Position pos = root_position;
  pos.key_count = 2;  // fewer keys than the fifty-move count says
  const char* moves[] = {"a1a2", "e5e6", "a2a1", "e6e5"};
  for (const char* m : moves) play(pos, m);
  EXPECT_EQ(root_repetition_count(pos), 1);
}

}  // namespace

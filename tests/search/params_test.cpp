// Search parameters from the options for each playing style, the pawn and
// piece dependent adjustments, and the clamping of out-of-range values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/params.h"
#include "search_test_util.h"
#include "shell/resources.h"
#include "shell/uci.h"

namespace {

using Settings = std::vector<std::pair<const char*, const char*>>;

// Options, thread_count and delay_bestmove are globals that outlive a test, so they are reset both
// before and after each one; a value left behind would change what search_params_load works out in
// a later test.
class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    options_at_defaults();
    cpu_count = 16;
    thread_count = 1;
    delay_bestmove = false;
  }
  void TearDown() override {
    options_at_defaults();
    thread_count = 1;
    delay_bestmove = false;
  }
  // A refused setting ends only this helper, because ASSERT_TRUE returns from the function it
  // stands in; the calling test runs on with the remaining settings unapplied. Rows with
  // out-of-range or non-numeric text also need option_set to return true.
  void apply(const Settings& settings) {
    for (const auto& [name, value] : settings) ASSERT_TRUE(option_set(name, value)) << name;
  }
};

// Fourteen pawns and no queen, but a knight beside the rook: the case where the futility margins
// are capped and the futility depth gets a floor.
constexpr const char* QUEENLESS_KNIGHT = "4k3/pppp1ppp/5n2/8/8/8/PPPP1PPP/4K2R w - - 0 1";
// The same fourteen pawns without the knight, so a difference from QUEENLESS_KNIGHT in the
// futility values comes from the minor piece.
constexpr const char* ROOKS_AND_PAWNS = "r3k3/pppp1ppp/8/8/8/8/PPPP1PPP/4K2R w - - 0 1";
constexpr const char* NO_PAWNS = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
// Six pawns a side. With the option at 10 the expected tactical depth is 10 + (18 - 12) / 3 = 12.
constexpr const char* TWELVE_PAWNS = "rnbqkbnr/pp1pp1pp/8/8/8/8/PP1PP1PP/RNBQKBNR w KQkq - 0 1";

}  // namespace

struct StyleCase {
  const char* style;
  int threads;
  bool wsd_option;
  // per thread 0 .. threads - 1
  std::vector<bool> tactical;
  // Like tactical, this needs at least as many entries as threads, since the test indexes it by
  // thread without a bounds check.
  std::vector<bool> wsd;
  bool mixed_multi;
};

// In Mixed style the tactical threads come first and take the odd one: 3 threads split 2 to 1, 4
// split 2 to 2. mixed_multi needs both that style and more than one thread. A lone Mixed thread
// counts as tactical yet still gets WSD when the option is on.
TEST_F(ParamsTest, PlayingStyleSplitsTheThreads) {
  const StyleCase cases[] = {
      {"Tactical", 1, false, {true}, {false}, false},
      {"Positional", 1, false, {false}, {false}, false},
      {"Mixed", 1, false, {true}, {false}, false},  // one thread: tactical, not mixed
      {"Mixed", 2, false, {true, false}, {false, false}, true},
      {"Mixed", 3, false, {true, true, false}, {false, false, false}, true},
      {"Mixed", 4, false, {true, true, false, false}, {false, false, false, false}, true},
      {"mixed", 2, false, {true, false}, {false, false}, true},     // letter case does not matter
      {"TACTICAL", 2, false, {true, true}, {false, false}, false},
      {"pOsItIoNaL", 2, false, {false, false}, {false, false}, false},
      {"Berserk", 2, false, {true, false}, {false, false}, true},   // anything else is Mixed
      {"", 3, false, {true, true, false}, {false, false, false}, true},
      {"Mixed", 2, true, {true, false}, {false, true}, true},       // WSD only on positional threads
      {"Tactical", 2, true, {true, true}, {true, true}, false},
      {"Positional", 2, true, {false, false}, {true, true}, false},
      {"Mixed", 1, true, {true}, {true}, false},
  };
  auto pos = search_position(START_FEN);
  for (const StyleCase& c : cases) {
    options_at_defaults();
    option_set("Playing Style", c.style);
    option_set("WSD", c.wsd_option ? "true" : "false");
    // Must be set before the loads below, since the split between tactical and positional threads
    // depends on the total.
    thread_count = c.threads;
    for (ThreadId t = 0; t < c.threads; t++) {
      search_params_load(*pos, t);
      const SearchParams& p = search_params[t];
      std::string where = std::string(c.style) + " threads " + std::to_string(c.threads) + " thread " +
                          std::to_string(t);
      EXPECT_EQ(p.tactical, c.tactical[t]) << where;
      EXPECT_EQ(p.wsd, c.wsd[t]) << where;
      EXPECT_EQ(p.mixed_multi, c.mixed_multi) << where;
      // The history threshold follows the thread's style.
      EXPECT_EQ(p.history_threshold, c.tactical[t] ? (80 * 16384 + 50) / 100 : 12288) << where;
    }
  }
}

struct ValueCase {
  Settings settings;
  const char* fen;
  // The option plus (18 - pawns) / 3 in integer division, so the 16 pawns of the start position
  // add 2 / 3 = 0 and no pawns add 6. With 16 pawns an option of 1 is expected to give 0, while 2
  // stays 2. The result for 1000 is 64, for -20 it is 0.
  int tactical_depth;
  // Limited to 0..6. In the queenless knight position it is also at least 5: an option of 2
  // becomes 5, while 6 stays 6.
  int futility_depth;
  std::vector<int> margins;  // 1..6
  int qs_check_plies;
  // Equals 1 - qs_check_plies in every row: 0 plies give 1, 1 gives 0 and 2 give -1.
  int qs_check_limit;
  // A percentage scaled to 16384 and rounded to nearest by the + 50: 80 gives 1310770 / 100 =
  // 13107. The tactical percentage is held to 50..100, hence 8192 for an option of 0 and 16384 for
  // 400.
  int history_threshold;  // thread 0, tactical unless the settings say otherwise
};

// The queenless caps work as a minimum with the option: defaults 105, 215 and 300 drop to 100, 200
// and 275, and 900 drops to 275, but a margin of 50 is already lower and stays.
TEST_F(ParamsTest, ValuesFromOptionsAndPosition) {
  const ValueCase cases[] = {
      {{}, START_FEN, 14, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
      {{{"Tactical Depth", "1"}}, START_FEN, 0, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
      {{{"Tactical Depth", "0"}}, NO_PAWNS, 6, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
      {{{"Tactical Depth", "10"}}, TWELVE_PAWNS, 12, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
      {{{"Tactical Depth", "2"}}, START_FEN, 2, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
      // Queenless with a knight: margins held down, futility depth raised.
      {{{"Futility Depth", "2"}, {"Futility Margin 6", "900"}, {"Futility Margin 1", "50"}},
       QUEENLESS_KNIGHT, 14 + (18 - 14) / 3, 5, {50, 200, 275, 275, 275, 275}, 1, 0, 13107},
      {{{"Futility Depth", "6"}}, QUEENLESS_KNIGHT, 15, 6, {100, 200, 275, 275, 275, 275}, 1, 0, 13107},
      // Only rooks and pawns: nothing changes.
      {{{"Futility Depth", "2"}, {"Futility Margin 6", "900"}}, ROOKS_AND_PAWNS, 15, 2,
       {105, 215, 300, 300, 300, 900}, 1, 0, 13107},
      // With queens the option values stand.
      {{{"Futility Margin 3", "600"}}, START_FEN, 14, 5, {105, 215, 600, 300, 300, 300}, 1, 0, 13107},
      {{{"Quiescence Check Plies", "0"}}, START_FEN, 14, 5, {105, 215, 300, 300, 300, 300}, 0, 1, 13107},
      {{{"Quiescence Check Plies", "2"}}, START_FEN, 14, 5, {105, 215, 300, 300, 300, 300}, 2, -1, 13107},
      {{{"Tactical History Value", "100"}}, START_FEN, 14, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 16384},
      {{{"Tactical History Value", "50"}}, START_FEN, 14, 5, {105, 215, 300, 300, 300, 300}, 1, 0, 8192},
      {{{"Playing Style", "Positional"}, {"Positional History Value", "60"}}, START_FEN, 14, 5,
       {105, 215, 300, 300, 300, 300}, 1, 0, (60 * 16384 + 50) / 100},
      // Values outside the declared ranges are brought into them.
      {{{"Futility Depth", "40"}, {"Futility Margin 1", "5000"}, {"Futility Margin 6", "-3"},
        {"Quiescence Check Plies", "9"}, {"Tactical Depth", "1000"}, {"Tactical History Value", "400"}},
       START_FEN, 64, 6, {300, 215, 300, 300, 300, 0}, 2, -1, 16384},
      {{{"Futility Depth", "-1"}, {"Quiescence Check Plies", "-5"}, {"Tactical Depth", "-20"},
        {"Tactical History Value", "0"}},
       START_FEN, 0, 0, {105, 215, 300, 300, 300, 300}, 0, 1, 8192},
      {{{"Futility Depth", "banana"}}, START_FEN, 14, 0, {105, 215, 300, 300, 300, 300}, 1, 0, 13107},
  };
  for (const ValueCase& c : cases) {
    // Each row lists only its changes from the defaults, so the settings of the row before must be
    // undone first.
    options_at_defaults();
    apply(c.settings);
    auto pos = search_position(c.fen);
    search_params_load(*pos, 0);
    const SearchParams& p = search_params[0];
    // Many rows share a position, so the first setting's name is added to tell them apart in a
    // failure message; the empty check keeps settings[0] from being read in the row without
    // settings.
    std::string where = std::string(c.fen) + " with " + std::to_string(c.settings.size()) + " settings" +
                        (c.settings.empty() ? "" : std::string(", first ") + c.settings[0].first);
    EXPECT_EQ(p.tactical_depth, c.tactical_depth) << where;
    EXPECT_EQ(p.futility_depth, c.futility_depth) << where;
    EXPECT_EQ(p.futility_margin[0], 0) << where;
    // Margins are indexed by depth from 1, the expected list from 0, hence d - 1.
    for (int d = 1; d <= 6; d++) EXPECT_EQ(p.futility_margin[d], c.margins[d - 1]) << where << " margin " << d;
    EXPECT_EQ(p.qs_check_plies, c.qs_check_plies) << where;
    EXPECT_EQ(p.qs_check_limit, c.qs_check_limit) << where;
    EXPECT_EQ(p.history_threshold, c.history_threshold) << where;
  }
}

// The second row flips every switch away from its default, so a switch that ignored its option
// would show. The last two rows check that the delta margin is held to 0..500.
TEST_F(ParamsTest, SwitchesCopyTheirOptions) {
  auto pos = search_position(START_FEN);
  struct Case {
    Settings settings;
    bool history_drop, drop_hangers, reduce_hangers, delta_pruning;
    int delta_margin;
  } cases[] = {
      {{}, true, false, true, true, 50},
      {{{"History Drop", "false"}, {"Drop Brix's Hangers", "true"}, {"Reduce Brix's Hangers", "false"},
        {"Delta Pruning", "false"}, {"Delta Margin", "120"}},
       false, true, false, false, 120},
      {{{"Delta Margin", "9999"}}, true, false, true, true, 500},
      {{{"Delta Margin", "-7"}}, true, false, true, true, 0},
  };
  for (const auto& c : cases) {
    options_at_defaults();
    apply(c.settings);
    search_params_load(*pos, 0);
    const SearchParams& p = search_params[0];
    EXPECT_EQ(p.history_drop, c.history_drop);
    EXPECT_EQ(p.drop_hangers, c.drop_hangers);
    EXPECT_EQ(p.reduce_hangers, c.reduce_hangers);
    EXPECT_EQ(p.delta_pruning, c.delta_pruning);
    EXPECT_EQ(p.delta_margin, c.delta_margin);
  }
}

// Only the combination of a delayed best move and several lines turns the option off; either one
// alone leaves it on, and an option that is off stays off.
TEST_F(ParamsTest, RootAlphaIsOffForMultiLineAnalysis) {
  auto pos = search_position(START_FEN);
  struct Case {
    bool root_alpha;
    bool delayed;  // go infinite / go ponder
    const char* multipv;
    bool expected;
  } cases[] = {
      {false, false, "1", false}, {true, false, "1", true}, {true, true, "1", true},
      {true, false, "3", true},   {true, true, "3", false}, {false, true, "3", false},
  };
  for (const auto& c : cases) {
    options_at_defaults();
    option_set("Root Alpha", c.root_alpha ? "true" : "false");
    option_set("MultiPV", c.multipv);
    // options_at_defaults is not relied on for this global, so each row writes it itself before
    // loading.
    delay_bestmove = c.delayed;
    search_params_load(*pos, 0);
    EXPECT_EQ(search_params[0].root_alpha, c.expected)
        << c.root_alpha << " " << c.delayed << " " << c.multipv;
  }
}

TEST_F(ParamsTest, EachThreadWritesOnlyItsOwnRow) {
  auto pos = search_position(START_FEN);
  option_set("Playing Style", "Mixed");
  thread_count = 2;
  search_params_load(*pos, 0);
  search_params_load(*pos, 1);
  // The value -7 differs from 1, 0 and -1, the limits expected for the allowed check plies, so a
  // load that rewrote row 0 would be noticed.
  search_params[0].qs_check_limit = -7;  // the search rewrites this per node
  // Changed between the loads, so the rows must now differ: thread 0 keeps 14 from its earlier
  // load, and thread 1 picks up 3, to which 16 pawns add nothing.
  option_set("Tactical Depth", "3");
  search_params_load(*pos, 1);
  EXPECT_EQ(search_params[0].qs_check_limit, -7);
  EXPECT_EQ(search_params[0].tactical_depth, 14);
  EXPECT_EQ(search_params[1].tactical_depth, 3);
  EXPECT_TRUE(search_params[0].tactical);
  EXPECT_FALSE(search_params[1].tactical);
}

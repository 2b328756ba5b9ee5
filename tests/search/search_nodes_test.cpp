// Node counts of fixed-depth searches: a change detector, not a judge of
// right and wrong. On one thread nothing in the search depends on the clock,
// so iterative deepening to a fixed depth from a cleared table visits
// exactly the same nodes on every run and machine. The counts below were
// recorded from this engine itself, so they notice any change of the
// search, the evaluation or the move ordering, but cannot tell a fault from
// a fix, and they would protect a fault that was present when they were
// recorded. The rules themselves are held by the tests that know the right
// answer (search_rules_test, node_rules_test, qsearch_test, sort_test and
// the evaluation tests).
//
// A changed total means: find which rule changed, re-derive what it should
// do, check that a rule test covers it, and then re-record on purpose, with
// the reason in the commit. Never just re-record.
#include "search_fixture.h"

namespace {

struct NodeCase {
  const char* name;
  const char* fen;
  int depth;
  uint64_t nodes;
};

const NodeCase NODE_CASES[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7, 39350},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6, 160230},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 6, 37305},
    {"rook_ending", "8/5pk1/6p1/8/3R4/6P1/r4P1K/8 w - - 0 1", 9, 34457},
};

class NodeCountTest : public SearchFixture, public ::testing::WithParamInterface<NodeCase> {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    // The counts belong to the default 16 MB table, whatever earlier tests
    // left allocated.
    trans_free();
    trans_alloc(16);
  }
};

TEST_P(NodeCountTest, FixedDepthSearchVisitsTheRecordedNodes) {
  const NodeCase& c = GetParam();
  uint64_t nodes = 0;
  for (int d = 1; d <= c.depth; d++) nodes += search_once(c.fen, d).nodes;
  EXPECT_EQ(nodes, c.nodes);
  // The same search again, from a cleared table and fresh statistics.
  search_clear();
  trans_clear();
  uint64_t again = 0;
  for (int d = 1; d <= c.depth; d++) again += search_once(c.fen, d).nodes;
  EXPECT_EQ(again, nodes);
}

INSTANTIATE_TEST_SUITE_P(Positions, NodeCountTest, ::testing::ValuesIn(NODE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

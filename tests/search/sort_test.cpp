// The move picker: stage order, filters, killers, evasions, the quiescence
// stages, and the history arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/makemove.h"
#include "search/qsearch.h"
#include "search/sort.h"
#include "search_test_util.h"
#include "shell/resources.h"

namespace {

struct Picked {
  std::string move;
  int value;
};

// Everything the full-width picker hands out, in order. The picker's
// exhaustion is checked too: once it has said MOVE_NONE it keeps saying so.
std::vector<Picked> pick_all(Position& pos, int height, Move hash, bool pv, ThreadId thread = 0) {
  Checkers checkers = attack_checkers(pos);
  SortState s;
  sort_init(s, pos, checkers, height, hash, pv, thread);
  std::vector<Picked> out;
  for (Move m; (m = sort_next(s, thread)) != MOVE_NONE;) {
    out.push_back({text_of(m), s.value});
    if (out.size() > 300) break;
  }
  EXPECT_EQ(sort_next(s, thread), MOVE_NONE);
  return out;
}

std::vector<Picked> pick_all_qs(Position& pos, bool checks) {
  Checkers checkers = attack_checkers(pos);
  SortState s;
  sort_init_qs(s, pos, checkers, checks);
  std::vector<Picked> out;
  for (Move m; (m = sort_next_qs(s)) != MOVE_NONE;) {
    out.push_back({text_of(m), s.value});
    if (out.size() > 300) break;
  }
  return out;
}

std::vector<std::string> names(const std::vector<Picked>& picked) {
  std::vector<std::string> out;
  for (const Picked& p : picked) out.push_back(p.move);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_init_tables();
    thread_count = 2;
    sort_reset_tables();
  }
  void set_killers(int height, Move first, Move second) {
    sort_tables[0].killers[height][0] = first;
    sort_tables[0].killers[height][1] = second;
  }
};

}  // namespace

// ---- full-width stages ----

TEST_F(SortTest, StageOrderOutOfCheck) {
  // exd5 wins a pawn for a pawn; Qxd5 loses the queen to cxd5.
  auto pos = search_position("4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1");
  const int h = 4;
  set_killers(h, move_of(*pos, "a2a7"), move_of(*pos, "e1d1"));
  // Two plies up: the same first killer (tried once) and another one.
  set_killers(h - 2, move_of(*pos, "a2a7"), move_of(*pos, "e1e2"));
  sort_tables[0].history[history_index(move_of(*pos, "e4e5"), *pos)] = 500;
  sort_tables[0].history[history_index(move_of(*pos, "a2b2"), *pos)] = 300;

  std::vector<Picked> got = pick_all(*pos, h, move_of(*pos, "a1b1"), false);
  const std::vector<std::string> head = {"a1b1", "e4d5", "a2a7", "e1d1", "e1e2", "e4e5", "a2b2"};
  std::vector<std::string> n = names(got);
  ASSERT_GE(n.size(), head.size() + 1);
  EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + head.size()), head);
  EXPECT_EQ(got.back().move, "a2d5");
  EXPECT_EQ(got.back().value, MOVE_VALUE_BAD_CAPTURE);
  for (size_t i = 0; i + 1 < got.size(); i++) EXPECT_EQ(got[i].value, MOVE_VALUE_GOOD) << got[i].move;
  // Every legal move exactly once.
  EXPECT_EQ(sorted(n), sorted(legal_texts(*pos)));
}

TEST_F(SortTest, HashMoveThatIsAlsoKillerComesOnce) {
  auto pos = search_position("4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1");
  Move hash = move_of(*pos, "a2a7");
  set_killers(5, hash, move_of(*pos, "e1f2"));
  std::vector<Picked> got = pick_all(*pos, 5, hash, false);
  std::vector<std::string> n = names(got);
  EXPECT_EQ(n[0], "a2a7");
  EXPECT_EQ(n[1], "e4d5");
  EXPECT_EQ(n[2], "e1f2");
  EXPECT_EQ(std::count(n.begin(), n.end(), "a2a7"), 1);
  EXPECT_EQ(sorted(n), sorted(legal_texts(*pos)));
}

struct KillerCase {
  const char* fen;
  const char* killer;  // UCI text; castling kind added from the position
  bool castle;         // code it as castling whatever the position says
  bool playable;
};

TEST_F(SortTest, KillersThatDoNotFitThePositionAreSkipped) {
  const char* base = "4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1";
  const KillerCase cases[] = {
      {base, "a2a7", false, true},                              // a queen move along an open file
      {base, "b2b4", false, false},                             // its piece is gone
      {base, "a1a2", false, false},                             // its target is occupied
      {base, "a1a3", false, false},                             // the path is blocked
      {base, "e4f5", false, false},                             // a pawn cannot step sideways
      {base, "e4e6", false, false},                             // nor double-step from its fourth rank
      {base, "e1g1", true, false},                              // castling no longer allowed
      {base, "d5d4", false, false},                             // the opponent's piece
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true, true},   // castling still allowed
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false, true}, // a double step from the second rank
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", false, false},  // over an occupied square
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", false, false},    // a step onto the last rank
  };
  for (const KillerCase& c : cases) {
    auto pos = search_position(c.fen);
    Move k = move_of(*pos, c.killer);
    if (c.castle) k = static_cast<Move>((k & 0x0FFF) | MOVE_CASTLE);
    sort_reset_tables();
    set_killers(6, k, MOVE_NONE);
    std::vector<std::string> n = names(pick_all(*pos, 6, MOVE_NONE, false));
    EXPECT_EQ(sorted(n), sorted(legal_texts(*pos))) << c.fen << " " << c.killer;
    // A playable killer comes right after the captures, before any other
    // quiet move; an unplayable one is no legal move here at all.
    MoveList caps;
    caps.count = 0;
    gen_captures(caps, *pos);
    auto is_capture = [&](const std::string& t) {
      for (int i = 0; i < caps.count; i++)
        if (t == text_of(caps.moves[i])) return true;
      return false;
    };
    auto at = std::find(n.begin(), n.end(), std::string(c.killer));
    if (c.playable) {
      ASSERT_NE(at, n.end()) << c.killer;
      for (auto it = n.begin(); it != at; ++it) EXPECT_TRUE(is_capture(*it)) << c.fen << " " << *it;
    } else {
      EXPECT_EQ(at, n.end()) << c.fen << " " << c.killer;
    }
  }
}

TEST_F(SortTest, KillerSlotsAreDeduplicated) {
  auto pos = search_position("4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1");
  Move a = move_of(*pos, "a2a7"), b = move_of(*pos, "e1d1"), c = move_of(*pos, "e1f1");
  struct Case {
    int height;
    Move k1, k2, p1, p2;
    Move slots[4];
  } cases[] = {
      {4, a, b, a, c, {a, MOVE_NONE, b, c}},
      {4, a, b, b, a, {a, b, MOVE_NONE, MOVE_NONE}},
      {4, MOVE_NONE, b, c, b, {MOVE_NONE, c, b, MOVE_NONE}},
      {4, a, a, a, a, {a, MOVE_NONE, MOVE_NONE, MOVE_NONE}},
      {2, a, b, c, c, {a, MOVE_NONE, b, MOVE_NONE}},  // below height 3 nothing comes from two plies up
  };
  Checkers none = attack_checkers(*pos);
  for (const auto& t : cases) {
    sort_reset_tables();
    set_killers(t.height, t.k1, t.k2);
    set_killers(t.height - 2, t.p1, t.p2);
    SortState s;
    sort_init(s, *pos, none, t.height, MOVE_NONE, false, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(s.killer_slots[i], t.slots[i]) << "slot " << i;
  }
}

TEST_F(SortTest, PromotionsAtPvAndOtherNodes) {
  // a8=Q is lost to the rook; axb8=Q captures and always goes first.
  auto pos = search_position("1r5k/P7/8/8/8/8/8/K7 w - - 0 1");
  struct Case {
    bool pv;
    std::vector<std::string> early;    // before the quiet moves
    std::vector<std::string> deferred; // after them, value 16383
  } cases[] = {
      {false, {"a7b8q"}, {"a7b8n", "a7b8r", "a7b8b", "a7a8q", "a7a8r", "a7a8b", "a7a8n"}},
      {true, {"a7b8q", "a7a8q"}, {"a7b8n", "a7b8r", "a7b8b", "a7a8r", "a7a8b", "a7a8n"}},
  };
  for (const auto& c : cases) {
    std::vector<Picked> got = pick_all(*pos, 3, MOVE_NONE, c.pv);
    size_t e = c.early.size(), d = c.deferred.size();
    ASSERT_EQ(got.size(), legal_texts(*pos).size());
    std::vector<std::string> n = names(got);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + e), c.early) << c.pv;
    EXPECT_EQ(std::vector<std::string>(n.end() - d, n.end()), c.deferred) << c.pv;
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ(got[i].value, i + d >= got.size() ? MOVE_VALUE_BAD_CAPTURE : MOVE_VALUE_GOOD) << got[i].move;
  }
}

TEST_F(SortTest, SmallLossesNearTheKingAreTriedEarlyOnlyAtPvNodes) {
  // Bxf7+ gives the bishop for the pawn next to the black king, a loss of
  // 225: early at a PV node, deferred elsewhere. Qxa7 gives the queen for
  // a pawn far from the king: deferred at both.
  auto pos = search_position("r5k1/p4p2/8/8/2B5/8/8/Q3K3 w - - 0 1");
  auto position_of = [](const std::vector<std::string>& n, const char* m) {
    return std::find(n.begin(), n.end(), std::string(m)) - n.begin();
  };
  for (bool pv : {false, true}) {
    std::vector<Picked> got = pick_all(*pos, 3, MOVE_NONE, pv);
    std::vector<std::string> n = names(got);
    ASSERT_EQ(sorted(n), sorted(legal_texts(*pos)));
    long bxf7 = position_of(n, "c4f7"), qxa7 = position_of(n, "a1a7");
    long last = static_cast<long>(n.size()) - 1;
    EXPECT_EQ(got[last].value, MOVE_VALUE_BAD_CAPTURE);
    if (pv) {
      EXPECT_EQ(bxf7, 0);
      EXPECT_EQ(got[0].value, MOVE_VALUE_GOOD);
      EXPECT_EQ(qxa7, last);
    } else {
      EXPECT_EQ(bxf7, last - 1);
      EXPECT_EQ(qxa7, last);
      EXPECT_EQ(got[last - 1].value, MOVE_VALUE_BAD_CAPTURE);
    }
  }
}

TEST_F(SortTest, QuietMovesFollowHistoryAndCarryTheirSuccessRate) {
  auto pos = search_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  Move ra8 = move_of(*pos, "a1a8"), kd2 = move_of(*pos, "e1d2"), ra5 = move_of(*pos, "a1a5");
  sort_tables[0].history[history_index(ra5, *pos)] = 10;
  sort_tables[0].history[history_index(kd2, *pos)] = 40;
  history_failure(kd2, *pos, 1, 0);  // 3 of 4
  history_success(ra8, *pos, 2, 0);  // 5 of 5
  history_failure(ra8, *pos, 5, 0);  // 5 of 10
  std::vector<Picked> got = pick_all(*pos, 3, MOVE_NONE, false);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].move, "e1d2");
  EXPECT_EQ(got[0].value, 12288);
  EXPECT_EQ(got[1].move, "a1a5");
  EXPECT_EQ(got[1].value, 16384);
  for (const Picked& p : got)
    if (p.move == "a1a8") {
      EXPECT_EQ(p.value, 8192);
    }
}

TEST_F(SortTest, QuietStageIsTheStableSortByHistory) {
  // Many quiet moves, castling among them, a pinned bishop (d2) whose moves
  // off the pin line must be skipped, and history values with many ties and
  // many zeros; the judge is std::stable_sort of the generated list.
  auto pos = search_position("r3k2r/pppq1ppp/2n2n2/1B1pp3/1b1PP3/2N2N2/PPPB1PPP/R2QK2R w KQkq - 0 1");
  MoveList gen;
  gen.count = 0;
  gen_quiet(gen, *pos);
  gen_castling(gen, *pos);
  ASSERT_GT(gen.count, 30);
  const int values[] = {0, 5, 0, 9, 5, 0, 0, 120, 9, 1, 0, 5};
  std::vector<std::pair<Move, int>> expected;
  for (int i = 0; i < gen.count; i++) {
    int h = values[i % 12];
    sort_tables[0].history[history_index(gen.moves[i], *pos)] = static_cast<uint16_t>(h);
  }
  for (int i = 0; i < gen.count; i++)
    expected.push_back({gen.moves[i], sort_tables[0].history[history_index(gen.moves[i], *pos)]});
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  MoveList legal;
  gen_legal(legal, *pos);
  std::vector<std::string> want;
  for (const auto& e : expected)
    if (std::find(legal.moves, legal.moves + legal.count, e.first) != legal.moves + legal.count)
      want.push_back(text_of(e.first));
  std::vector<std::string> got;
  for (const Picked& p : pick_all(*pos, 0, MOVE_NONE, false))
    if (sort_is_quiet(move_of(*pos, p.move.c_str()), *pos)) got.push_back(p.move);
  EXPECT_EQ(got, want);
}

// ---- evasions ----

TEST_F(SortTest, EvasionsInCheckAreScoredAndAllLegal) {
  // The knight on f3 checks; gxf3 wins it, Qxf3 loses the queen to gxf3.
  auto pos = search_position("7k/8/8/8/6p1/5n2/6P1/3QK3 w - - 0 1");
  const int h = 5;
  set_killers(h, move_of(*pos, "e1f2"), MOVE_NONE);
  std::vector<Picked> got = pick_all(*pos, h, MOVE_NONE, false);
  std::vector<std::string> n = names(got);
  ASSERT_EQ(sorted(n), sorted(legal_texts(*pos)));
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0], "g2f3");
  EXPECT_EQ(n[1], "e1f2");
  EXPECT_EQ(sorted({n[2], n[3]}), sorted({"e1e2", "e1f1"}));
  EXPECT_EQ(n[4], "d1f3");
  for (const Picked& p : got) EXPECT_EQ(p.value, MOVE_VALUE_GOOD);

  // The hash move goes first.
  got = pick_all(*pos, h, move_of(*pos, "e1f1"), false);
  EXPECT_EQ(got[0].move, "e1f1");
  EXPECT_EQ(got[1].move, "g2f3");
}

TEST_F(SortTest, EvasionKillersInTheirSlotOrder) {
  // The knight on d6 checks; all seven replies are quiet king moves. Killer
  // scores 4 (this height's first), 3 (two plies up, first), 2 (this
  // height's second), 1 (two plies up, second) put them before the other
  // quiet evasions (history - 24000), in that order; killers from two plies
  // up count only from height 3.
  auto pos = search_position("k7/8/3n4/8/4K3/8/8/8 w - - 0 1");
  const Move d3 = move_of(*pos, "e4d3"), f3 = move_of(*pos, "e4f3");
  const Move d4 = move_of(*pos, "e4d4"), e3 = move_of(*pos, "e4e3");
  set_killers(5, d3, f3);
  set_killers(3, d4, e3);
  std::vector<std::string> n = names(pick_all(*pos, 5, MOVE_NONE, false));
  ASSERT_EQ(n.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 4),
            (std::vector<std::string>{"e4d3", "e4d4", "e4f3", "e4e3"}));

  sort_reset_tables();
  set_killers(2, d3, f3);
  set_killers(0, d4, e3);
  n = names(pick_all(*pos, 2, MOVE_NONE, false));
  EXPECT_EQ(n[0], "e4d3");
  EXPECT_EQ(n[1], "e4f3");
}

TEST_F(SortTest, EvasionListLengthIsTheNumberOfLegalReplies) {
  struct Case {
    const char* fen;
    int evasions;
  } cases[] = {
      {"k7/8/8/8/8/8/1q6/K7 w - - 0 1", 1},            // only Kxb2
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", 2},          // Kxd2 and Kf1
      {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", 3},           // steps off the first rank only
      {"7k/8/8/8/6p1/5n2/6P1/3QK3 w - - 0 1", 5},
  };
  for (const Case& c : cases) {
    auto pos = search_position(c.fen);
    Checkers checkers = attack_checkers(*pos);
    ASSERT_GT(checkers.count, 0) << c.fen;
    SortState s;
    sort_init(s, *pos, checkers, 2, MOVE_NONE, false, 0);
    EXPECT_EQ(s.list.count, c.evasions) << c.fen;
    EXPECT_EQ(s.list.count, static_cast<int>(legal_texts(*pos).size())) << c.fen;
  }
}

// ---- every legal move once, whatever the hints ----

TEST_F(SortTest, EveryLegalMoveOnceWithAnyHashMoveAndKillers) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
      "8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
  };
  for (const char* fen : fens) {
    auto pos = search_position(fen);
    std::vector<std::string> legal = sorted(legal_texts(*pos));
    MoveList all;
    gen_all(all, *pos);
    // Hash moves and killers from anywhere: legal ones, pseudo-legal ones,
    // codes of other positions.
    std::vector<Move> hints = {MOVE_NONE, all.moves[0], all.moves[all.count - 1], 0x0FFF, 0x0041,
                               static_cast<Move>(0x4000 | (4 << 6) | 6)};
    for (Move hash : hints)
      for (bool pv : {false, true}) {
        sort_reset_tables();
        set_killers(4, hints[(hash + 1) % hints.size()], hints[(hash + 2) % hints.size()]);
        set_killers(2, all.moves[all.count / 2], hints[(hash + 3) % hints.size()]);
        std::vector<Picked> got = pick_all(*pos, 4, hash, pv);
        EXPECT_EQ(sorted(names(got)), legal) << fen << " hash " << hash << " pv " << pv;
      }
  }
}

// ---- quiescence ----

TEST_F(SortTest, QuiescenceCapturesSkipLosingOnes) {
  // exd5 and the capturing queen promotion are kept; Rxd5 (defended pawn),
  // the under-promotions and the lost a8=Q are not.
  auto pos = search_position("1r2k3/P7/2p5/3p4/4P3/8/8/3RK3 w - - 0 1");
  std::vector<Picked> got = pick_all_qs(*pos, false);
  EXPECT_EQ(names(got), (std::vector<std::string>{"a7b8q", "e4d5"}));
  for (const Picked& p : got) EXPECT_EQ(p.value, MOVE_VALUE_GOOD);
}

TEST_F(SortTest, QuiescenceDeltaSkipDropsOnlyCapturesThatCannotRaiseBest) {
  // Qd4 can take the queen on d8 (never delta-pruned), the knight on g1, and
  // the pawns on a7 and f4, the last with check (never delta-pruned either).
  // Nothing is defended, so without the skip all four are played, the queen
  // first, then the knight, then the pawns in generation order.
  auto pos = search_position("3q4/p7/7k/8/3Q1p2/8/8/K5n1 w - - 0 1");
  auto pick = [&](const int* best, int opt) {
    Checkers checkers = attack_checkers(*pos);
    SortState s;
    sort_init_qs(s, *pos, checkers, false);
    s.delta_best = best;
    s.delta_opt = opt;
    std::vector<std::string> out;
    for (Move m; (m = sort_next_qs(s)) != MOVE_NONE && out.size() < 20;) out.push_back(text_of(m));
    return out;
  };
  EXPECT_EQ(pick(nullptr, 0), (std::vector<std::string>{"d4d8", "d4g1", "d4f4", "d4a7"}));
  // A pawn (opt + 100) cannot lift best = 200, a knight can.
  const int two_hundred = 200, four_hundred = 400;
  EXPECT_EQ(pick(&two_hundred, 0), (std::vector<std::string>{"d4d8", "d4g1", "d4f4"}));
  // Neither can lift best = 400; the queen capture and the check stay.
  EXPECT_EQ(pick(&four_hundred, 0), (std::vector<std::string>{"d4d8", "d4f4"}));
  // The optimistic margin counts: with opt = 350 the pawn reaches 450.
  EXPECT_EQ(pick(&four_hundred, 350), (std::vector<std::string>{"d4d8", "d4g1", "d4f4", "d4a7"}));
}

namespace {

// Random games from the start position and from a busy middlegame, the two
// by turns: visit sees every position reached (game and ply numbers too)
// before the next random legal move is made.
template <class Visit>
void random_playouts(unsigned seed, int games, int plies, Visit visit) {
  std::mt19937 rng(seed);
  for (int game = 0; game < games; game++) {
    auto pos = search_position(game % 2 ? START_FEN
                                        : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (int ply = 0; ply < plies; ply++) {
      MoveList legal;
      gen_legal(legal, *pos);
      if (legal.count == 0) break;
      visit(*pos, game, ply);
      UndoRecord undo;
      board_make_move(*pos, legal.moves[rng() % legal.count], undo);
    }
  }
}

// What the picker hands to the quiescence search as each capture's
// delta-pruning value, by move, with nothing skipped.
std::map<std::string, int> picked_delta_gains(Position& pos, int opt) {
  const int lowest = -4 * VALUE_INFINITE;  // no capture is skipped
  Checkers checkers = attack_checkers(pos);
  SortState s;
  sort_init_qs(s, pos, checkers, false);
  s.delta_best = &lowest;
  s.delta_opt = opt;
  std::map<std::string, int> out;
  for (Move m; (m = sort_next_qs(s)) != MOVE_NONE && out.size() < 100;) out[text_of(m)] = s.delta_gain;
  return out;
}

}  // namespace

TEST_F(SortTest, QuiescenceDeltaGainOfEveryKindOfCapture) {
  // Nothing the side to move takes is lost, so every capture is handed out
  // (the under-promotions and the lost push to g8 aside). A queen captured,
  // a promotion, a pawn reaching the seventh rank and a pawn taken on the
  // mover's second rank are exempt; otherwise opt (40) plus the victim: the
  // knight 325, a pawn 100, en passant too. The same with colours reversed.
  const int exempt = QS_DELTA_EXEMPT;
  const std::map<std::string, int> white = {{"b1b4", exempt}, {"g7h8q", exempt}, {"f2h4", 365}, {"b6a7", exempt},
                                            {"a1c2", exempt}, {"e5f6", 140},     {"e5d6", 140}};
  auto pos = search_position("k6r/n5P1/1P3p2/3pP3/1q5n/8/2p2B2/NR4K1 w - d6 0 1");
  EXPECT_EQ(picked_delta_gains(*pos, 40), white);
  const std::map<std::string, int> black = {{"b8b5", exempt}, {"g2h1q", exempt}, {"f7h5", 365}, {"b3a2", exempt},
                                            {"a8c7", exempt}, {"e4f3", 140},     {"e4d3", 140}};
  pos = search_position("nr4k1/2P2b2/8/1Q5N/3Pp3/1p3P2/N5p1/K6R b - d3 0 1");
  EXPECT_EQ(picked_delta_gains(*pos, 40), black);
}

// The picker's values agree with the quiescence search's own rule
// (qsearch_delta_gain) for every capture along random play-outs.
TEST_F(SortTest, QuiescenceDeltaGainAgreesWithTheSearchOnRandomPlayouts) {
  int captures = 0;
  random_playouts(1618, 40, 150, [&](Position& pos, int game, int ply) {
    if (attack_checkers(pos).count > 0) return;
    for (const auto& [text, gain] : picked_delta_gains(pos, 50)) {
      ASSERT_EQ(gain, qsearch_delta_gain(pos, move_of(pos, text.c_str()), 50)) << game << " " << ply << " " << text;
      captures++;
    }
  });
  EXPECT_GT(captures, 1000);
}

namespace {

// Most valuable victim, then least valuable attacker: 6 * victim kind -
// mover kind + 5; en passant (a pawn taking a pawn) 5; a promotion onto an
// empty square by the kind it makes, minus 5.
int mvv_lva(Move m, const Position& pos) {
  if (move_kind(m) == MOVE_EN_PASSANT) return 5;
  const Piece victim = pos.cells[move_to_sq(m)];
  if (victim == EMPTY) return piece_kind[move_promotion_piece(m)] - 5;
  return 6 * piece_kind[victim] - piece_kind[pos.cells[move_from_sq(m)]] + 5;
}

std::string fen_of(const Position& pos) {
  char buf[128];
  board_to_fen(pos, buf, sizeof buf);
  return buf;
}

// Each generated move's place in the stable descending sort by score.
template <class Score>
std::map<Move, int> stable_places(const MoveList& gen, Score score) {
  std::vector<std::pair<Move, int>> v;
  for (int i = 0; i < gen.count; i++) v.push_back({gen.moves[i], score(gen.moves[i])});
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::map<Move, int> place;
  for (size_t i = 0; i < v.size(); i++) place[v[i].first] = static_cast<int>(i);
  return place;
}

// The moves come in the order of their places (each one must have a place).
::testing::AssertionResult in_place_order(const std::vector<Move>& moves, const std::map<Move, int>& place) {
  int last = -1;
  for (Move m : moves) {
    auto it = place.find(m);
    if (it == place.end()) return ::testing::AssertionFailure() << text_of(m) << " is not in the list";
    if (it->second <= last) return ::testing::AssertionFailure() << text_of(m) << " comes too late";
    last = it->second;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// The capture stages and the quiescence evasions hand out their moves in the
// order of the stable sort by score (equal scores in generation order),
// whatever they filter out: in the full-width picker both the captures tried
// early and the deferred ones, in the quiescence picker the captures and the
// evasions (every capture before every quiet evasion). Boards with more
// captures than fit one vector of keys, and random play-outs.
TEST_F(SortTest, CapturesComeInTheStableOrderOfTheirScores) {
  std::vector<std::unique_ptr<Position>> boards;
  // Fourteen captures, many of them with equal scores, for either side.
  boards.push_back(search_position("r2qk2r/1b1n1p2/2p1p3/1pN1Np2/2pQp3/1n1B4/8/4K3 w - - 0 1"));
  boards.push_back(search_position("4k3/8/1N1b4/2PqP3/1Pn1nP2/2P1P3/1B1N1P2/R2QK2R b - - 0 1"));
  random_playouts(2718, 30, 120, [&](Position& pos, int, int ply) {
    if (ply % 3 == 0) boards.push_back(search_position(fen_of(pos).c_str()));
  });
  int big = 0, in_check = 0;
  for (auto& pos : boards) {
    const std::string fen = fen_of(*pos);
    const Checkers checkers = attack_checkers(*pos);
    auto handed_out = [&](const std::vector<Picked>& picked) {
      std::vector<Move> out;
      for (const Picked& p : picked) out.push_back(move_of(*pos, p.move.c_str()));
      return out;
    };
    if (checkers.count > 0) {
      MoveList gen;
      gen.count = 0;
      gen_evasions(gen, *pos, checkers, false, false);
      auto score = [&](Move m) {
        const bool quiet =
            move_kind(m) != MOVE_EN_PASSANT && !move_is_promotion(m) && pos->cells[move_to_sq(m)] == EMPTY;
        return quiet ? -1000 : mvv_lva(m, *pos);
      };
      EXPECT_TRUE(in_place_order(handed_out(pick_all_qs(*pos, false)), stable_places(gen, score))) << fen;
      in_check++;
      continue;
    }
    MoveList gen;
    gen.count = 0;
    gen_captures(gen, *pos);
    if (pos->ep_square != SQUARE_NONE) gen_en_passant(gen, *pos, pos->ep_square);
    big += gen.count > 8;
    const std::map<Move, int> place = stable_places(gen, [&](Move m) { return mvv_lva(m, *pos); });
    EXPECT_TRUE(in_place_order(handed_out(pick_all_qs(*pos, false)), place)) << fen;
    for (bool pv : {false, true}) {
      std::vector<Move> early, deferred;
      for (const Picked& p : pick_all(*pos, 4, MOVE_NONE, pv)) {
        const Move m = move_of(*pos, p.move.c_str());
        if (!place.count(m)) continue;
        (p.value == MOVE_VALUE_BAD_CAPTURE ? deferred : early).push_back(m);
      }
      EXPECT_TRUE(in_place_order(early, place)) << fen << " pv " << pv;
      EXPECT_TRUE(in_place_order(deferred, place)) << fen << " pv " << pv;
    }
  }
  EXPECT_GE(big, 2);
  EXPECT_GT(in_check, 10);
}

TEST_F(SortTest, QuiescenceChecksAfterCapturesWhenAllowed) {
  // Rxa3 is the capture. The queen checks from h8, c6 and a8 are safe; from
  // h5 and e4 the knight would take her, so those are not played.
  auto pos = search_position("4k3/8/5n2/8/8/p7/8/R3K2Q w - - 0 1");
  std::vector<std::string> without = names(pick_all_qs(*pos, false));
  std::vector<std::string> with = names(pick_all_qs(*pos, true));
  EXPECT_EQ(without, (std::vector<std::string>{"a1a3"}));
  ASSERT_GE(with.size(), 1u);
  EXPECT_EQ(with[0], "a1a3");
  std::vector<std::string> checks(with.begin() + 1, with.end());
  EXPECT_EQ(sorted(checks), sorted({"h1a8", "h1c6", "h1h8"}));
  for (const std::string& m : checks) EXPECT_TRUE(move_gives_check(*pos, move_of(*pos, m.c_str()))) << m;
}

TEST_F(SortTest, QuiescenceEvasionsAreExactlyTheLegalMoves) {
  const char* fens[] = {
      "7k/8/8/8/6p1/5n2/6P1/3QK3 w - - 0 1",
      "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",  // the checking pawn taken en passant
      "4k3/8/8/8/8/8/8/q3K3 w - - 0 1",
      "r3k2r/8/8/8/8/8/4q3/R3K2R w KQkq - 0 1",  // no castling out of check
  };
  for (const char* fen : fens) {
    auto pos = search_position(fen);
    ASSERT_GT(attack_checkers(*pos).count, 0) << fen;
    std::vector<Picked> got = pick_all_qs(*pos, true);
    EXPECT_EQ(sorted(names(got)), sorted(legal_texts(*pos))) << fen;
  }
}

// ---- history arithmetic ----

TEST_F(SortTest, SuccessRateFromTheCounters) {
  auto pos = search_position(START_FEN);
  Move m = move_of(*pos, "g1f3");
  struct Step {
    bool success;
    int inc;
    int value;
  } steps[] = {
      {false, 1, 12288},   // 3 of 4
      {true, 4, 14336},    // 7 of 8
      {false, 8, 7168},    // 7 of 16
      {true, 16, 11776},   // 23 of 32
      {false, 1, 11419},   // 23 of 33, truncated
  };
  EXPECT_EQ(history_success_value(m, *pos, 0), 16384);
  for (const Step& s : steps) {
    if (s.success)
      history_success(m, *pos, s.inc, 0);
    else
      history_failure(m, *pos, s.inc, 0);
    EXPECT_EQ(history_success_value(m, *pos, 0), s.value) << s.inc;
  }
  EXPECT_EQ(sort_tables[0].history_hit[history_index(m, *pos)], 23);
  EXPECT_EQ(sort_tables[0].history_total[history_index(m, *pos)], 33);
  // Another thread's counters are its own.
  EXPECT_EQ(history_success_value(m, *pos, 1), 16384);
}

TEST_F(SortTest, CountersAreHalvedBeforeTheyOverflow) {
  auto pos = search_position(START_FEN);
  Move m = move_of(*pos, "b1c3");
  int i = history_index(m, *pos);
  SortTables& t = sort_tables[0];
  struct Case {
    bool success;
    int hit, total, inc;
    int hit_after, total_after;
  } cases[] = {
      {true, 1000, 2147450000, 879, 1000 + 879, 2147450879},                         // just below the limit
      {true, 1000, 2147450000, 880, (1000 + 880 + 1) / 2, (2147450880 + 1) / 2},     // reaching it: halved
      {false, 1001, 2147450000, 880, (1001 + 1) / 2, (2147450880 + 1) / 2},
      {false, 77, 2147450000, 879, 77, 2147450879},
      {true, 2147400000, 2147450000, 2000, (2147402000 + 1) / 2, (2147452000 + 1) / 2},  // no wrap
  };
  for (const Case& c : cases) {
    t.history_hit[i] = c.hit;
    t.history_total[i] = c.total;
    if (c.success)
      history_success(m, *pos, c.inc, 0);
    else
      history_failure(m, *pos, c.inc, 0);
    EXPECT_EQ(t.history_hit[i], c.hit_after) << c.hit << "/" << c.total << " + " << c.inc;
    EXPECT_EQ(t.history_total[i], c.total_after) << c.hit << "/" << c.total << " + " << c.inc;
  }
}

TEST_F(SortTest, GoodQuietMoveBecomesKillerAndGainsHistory) {
  auto pos = search_position("4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1");
  Move a = move_of(*pos, "a2a7"), b = move_of(*pos, "e1d1"), cap = move_of(*pos, "e4d5");
  SortTables& t = sort_tables[0];
  history_good(a, *pos, 3, 7, 0);
  history_good(a, *pos, 2, 7, 0);  // already first: slot 2 unchanged
  EXPECT_EQ(t.killers[7][0], a);
  EXPECT_EQ(t.killers[7][1], MOVE_NONE);
  history_good(b, *pos, 1, 7, 0);
  EXPECT_EQ(t.killers[7][0], b);
  EXPECT_EQ(t.killers[7][1], a);
  EXPECT_EQ(t.history[history_index(a, *pos)], 9 + 4);
  EXPECT_EQ(t.history[history_index(b, *pos)], 1);
  history_good(cap, *pos, 5, 7, 0);  // a capture changes nothing
  EXPECT_EQ(t.killers[7][0], b);
  EXPECT_EQ(t.history[history_index(cap, *pos)], 0);
  EXPECT_EQ(t.killers[6][0], MOVE_NONE);
}

TEST_F(SortTest, HistoryOverflowHalvesTheWholeTableRoundingUp) {
  auto pos = search_position("4k3/8/2p5/3p4/4P3/8/Q7/R3K3 w - - 0 1");
  Move a = move_of(*pos, "a2a7"), b = move_of(*pos, "e1d1");
  SortTables& t = sort_tables[0];
  int ia = history_index(a, *pos), ib = history_index(b, *pos);
  t.history[ia] = 16384 - 81;
  t.history[ib] = 7;
  t.history[0] = 1;
  history_good(a, *pos, 9, 3, 0);  // reaches 16384: all halved
  EXPECT_EQ(t.history[ia], 8192);
  EXPECT_EQ(t.history[ib], 4);
  EXPECT_EQ(t.history[0], 1);
  EXPECT_EQ(t.history[1], 0);
  t.history[ia] = 16384 - 82;
  history_good(a, *pos, 9, 3, 0);  // stays below: nothing halved
  EXPECT_EQ(t.history[ia], 16383);
  EXPECT_EQ(t.history[ib], 4);
  // A very deep search cannot wrap the 16-bit entry round.
  t.history[ia] = 16000;
  history_good(a, *pos, 255, 3, 0);
  EXPECT_GE(t.history[ia], 8192);
}

TEST_F(SortTest, ResetRestoresStartValuesForEveryThread) {
  auto pos = search_position(START_FEN);
  Move m = move_of(*pos, "e2e4");
  for (ThreadId th : {0, 1}) {
    history_good(m, *pos, 4, 2, th);
    history_failure(m, *pos, 3, th);
  }
  sort_reset_thread(1);
  EXPECT_EQ(sort_tables[1].killers[2][0], MOVE_NONE);
  EXPECT_EQ(sort_tables[1].history[history_index(m, *pos)], 0);
  EXPECT_EQ(history_success_value(m, *pos, 1), 16384);
  EXPECT_EQ(sort_tables[0].killers[2][0], m);  // thread 0 untouched
  sort_reset_tables();
  EXPECT_EQ(sort_tables[0].killers[2][0], MOVE_NONE);
  EXPECT_EQ(sort_tables[0].history_hit[history_index(m, *pos)], 3);
  EXPECT_EQ(sort_tables[0].history_total[history_index(m, *pos)], 3);
}

TEST(SortQuiet, QuietMeansNoPromotionAndAnEmptyToSquare) {
  test_init_tables();
  auto pos = test_position("r3k3/1P6/8/3pP2n/8/8/8/4K2R w K d6 0 1");
  struct Case { const char* move; bool quiet; };
  const Case cases[] = {
      {"e5d6", true},    // en passant: nothing stands on the to-square
      {"e5e6", true},
      {"e1g1", true},    // castling
      {"h1h5", false},   // takes the knight
      {"b7a8q", false},  // capture and promotion
      {"b7b8q", false},  // promotion onto an empty square
  };
  for (const Case& c : cases) {
    Move m = move_from_text(*pos, c.move);
    ASSERT_NE(m, MOVE_NONE) << c.move;
    EXPECT_EQ(sort_is_quiet(m, *pos), c.quiet) << c.move;
  }
  // So an en-passant capture that refutes a move becomes a killer.
  resources_ordering_reset();
  Move ep = move_from_text(*pos, "e5d6");
  history_good(ep, *pos, 4, 3, 0);
  EXPECT_EQ(sort_tables[0].killers[3][0], ep);
}

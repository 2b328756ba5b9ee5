// The quiescence search: stalemate of a cornered lone king, mates in check,
// the fifty-move rule, delta pruning at null-window nodes, the plies that
// generate quiet checks, and the quiet-check generator itself.
#include <algorithm>
#include <random>
#include <set>

#include "board/attack.h"
#include "board/geometry.h"
#include "eval/eval.h"
#include "search_fixture.h"

namespace {

class QsearchTest : public SearchFixture {
 protected:
  // Quiescence search of fen at height with the window; returns the value
  // and the nodes it visited.
  std::pair<int, uint64_t> qs(const char* fen, int alpha, int beta, int depth = 0, int height = 0) {
    Position& pos = prepare(fen, 1);
    const uint64_t before = thread_states[0].nodes.load();
    const int v = qsearch(pos, alpha, beta, depth, height, 0);
    return {v, thread_states[0].nodes.load() - before};
  }
};

TEST_F(QsearchTest, LoneKingCorneredIsRecognised) {
  struct Case {
    const char* fen;
    Colour colour;
    bool cornered;
  } cases[] = {
      {"7k/8/6Q1/8/8/8/8/K7 b - - 0 1", BLACK, true},
      // h7 is free.
      {"7k/8/8/6Q1/8/8/8/K7 b - - 0 1", BLACK, false},
      // Not in a corner.
      {"6k1/8/5Q2/8/8/8/8/K7 b - - 0 1", BLACK, false},
      // A pawn of its own.
      {"7k/8/6Q1/8/8/8/p7/2K5 b - - 0 1", BLACK, false},
      // An undefended enemy piece next to it can be taken ...
      {"6Rk/8/7K/8/8/8/8/8 b - - 0 1", BLACK, false},
      // ... a defended one cannot.
      {"6Rk/8/7K/8/8/8/8/6R1 b - - 0 1", BLACK, true},
      {"8/8/8/8/8/1q6/8/K7 w - - 0 1", WHITE, true},
      {"8/8/8/8/8/3q4/8/K7 w - - 0 1", WHITE, false},
  };
  for (const auto& c : cases) {
    Position pos;
    board_from_fen(pos, c.fen);
    EXPECT_EQ(lone_king_cornered(pos, c.colour), c.cornered) << c.fen;
  }
}

TEST_F(QsearchTest, TerminalPositions) {
  struct Case {
    const char* name;
    const char* fen;
    int height;
    int expected;
  } cases[] = {
      // Stalemated lone king: 0, although Black's evaluation is hopeless.
      {"cornered_stalemate", "7k/8/6Q1/8/8/8/8/K7 b - - 0 1", 0, 0},
      // Mated: no stand pat in check, the mate is scored by height.
      {"mated", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 4, 4 - VALUE_MATE},
      // A mate on the hundredth half-move is still a mate ...
      {"mated_at_fifty", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80", 2, 2 - VALUE_MATE},
      // ... anything else there is a draw.
      {"fifty", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 100 80", 2, 0},
      {"past_fifty", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 101 80", 2, 0},
      // Recognised draw with four men: king and bishop of one colour each.
      {"bishops_one_colour", "8/8/3k4/2b5/8/4B3/3K4/8 w - - 0 1", 0, 0},
  };
  for (const auto& c : cases) {
    auto [v, nodes] = qs(c.fen, -VALUE_MATE, VALUE_MATE, 0, c.height);
    EXPECT_EQ(v, c.expected) << c.name;
    EXPECT_EQ(nodes, 1u) << c.name;
  }
}

TEST_F(QsearchTest, CapturesAreResolved) {
  // White wins an undefended knight; the stand pat alone would not see it.
  const char* fen = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
  Position& pos = prepare(fen, 1);
  const int stand_pat = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);
  auto [v, nodes] = qs(fen, -VALUE_MATE, VALUE_MATE);
  EXPECT_GT(v, stand_pat + 200);
  EXPECT_GE(nodes, 2u);
}

TEST_F(QsearchTest, DeltaPruningAtNullWindowNodes) {
  // Rook takes an undefended knight, no check: with the margin 50 the capture
  // can gain at most stand pat + 50 + the knight.
  const char* fen = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
  Position& pos = prepare(fen, 1);
  ASSERT_TRUE(search_params[0].delta_pruning);
  ASSERT_EQ(search_params[0].delta_margin, 50);
  const int knight = piece_value[BLACK_KNIGHT];
  const int stand_pat = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);

  struct Case {
    int below;  // stand pat this far below alpha
    int width;  // beta - alpha
    bool pruned;
  } cases[] = {
      {100, 1, false},  // gain = alpha + 275: searched
      {400, 1, true},   // gain = alpha - 25: pruned
      {400, 50, false}, // a wider window never prunes
  };
  for (const auto& c : cases) {
    const int alpha = stand_pat + c.below;
    // The evaluation must give the same stand pat inside this window.
    ASSERT_EQ(eval_position(pos, alpha, alpha + c.width, 0), stand_pat);
    prepare(fen, 1);
    search_params[0].qs_check_limit = 1;  // captures only
    const uint64_t before = thread_states[0].nodes.load();
    const int v = qsearch(thread_states[0].position, alpha, alpha + c.width, 0, 0, 0);
    const uint64_t nodes = thread_states[0].nodes.load() - before;
    if (c.pruned) {
      EXPECT_EQ(nodes, 1u) << c.below;
      EXPECT_EQ(v, stand_pat + 50 + knight) << c.below;
    } else {
      EXPECT_GE(nodes, 2u) << c.below << " " << c.width;
    }
  }
}

TEST_F(QsearchTest, DeltaPruningExemptions) {
  // Each capture takes a knight or a pawn without check, at a null-window
  // node whose stand pat is 400 below alpha: stand pat + 50 + 325 (or + 100)
  // cannot reach alpha, so the capture is pruned unless it is exempt. A pawn
  // that lands on its seventh rank may promote next and is exempt; on its
  // sixth it is not. A pawn that has reached the capturer's second rank is
  // about to promote: taking it is exempt too, on the third rank it is not.
  struct Case {
    const char* name;
    const char* fen;
    bool pruned;
  } cases[] = {
      {"pawn_takes_on_seventh", "7k/3n4/4P3/8/8/8/8/4K3 w - - 0 1", false},
      {"pawn_takes_on_sixth", "7k/8/3n4/4P3/8/8/8/4K3 w - - 0 1", true},
      {"black_pawn_takes_on_its_seventh", "7k/8/8/8/8/4p3/3N4/K7 b - - 0 1", false},
      {"knight_takes_pawn_on_second", "7k/8/8/8/8/8/4p3/2N4K w - - 0 1", false},
      {"knight_takes_pawn_on_third", "7k/8/8/8/8/4p3/8/3N3K w - - 0 1", true},
      {"rook_takes_knight", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", true},
  };
  for (const auto& c : cases) {
    Position& pos = prepare(c.fen, 1);
    ASSERT_FALSE(attack_in_check(pos)) << c.name;
    const int stand_pat = eval_position(pos, -VALUE_MATE, VALUE_MATE, 0);
    const int alpha = stand_pat + 400;
    ASSERT_EQ(eval_position(pos, alpha, alpha + 1, 0), stand_pat) << c.name;
    search_params[0].qs_check_limit = 1;  // captures only
    const uint64_t before = thread_states[0].nodes.load();
    qsearch(pos, alpha, alpha + 1, 0, 0, 0);
    const uint64_t nodes = thread_states[0].nodes.load() - before;
    if (c.pruned)
      EXPECT_EQ(nodes, 1u) << c.name;
    else
      EXPECT_GE(nodes, 2u) << c.name;
  }
}

TEST_F(QsearchTest, MateDistanceBounds) {
  // No line can score better than mating at the next height or worse than
  // being mated at this one: at height h alpha is raised to h - 29998 (when
  // the side to move is not mated) and beta lowered to 29999 - h, and a
  // window that closes returns at once.
  const char* fen = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
  struct Case {
    int height;
    int alpha, beta;
    int expected;
  } cases[] = {
      {10, -VALUE_MATE, 10 - 29998, 10 - 29998},
      {6, -VALUE_MATE, 6 - 29998, 6 - 29998},
      {10, 29999 - 10, VALUE_MATE, 29999 - 10},
      {3, 29999 - 3, VALUE_MATE, 29999 - 3},
  };
  for (const auto& c : cases) {
    auto [v, nodes] = qs(fen, c.alpha, c.beta, 0, c.height);
    EXPECT_EQ(v, c.expected) << c.height << " " << c.alpha << " " << c.beta;
    EXPECT_EQ(nodes, 1u);
  }
}

TEST_F(QsearchTest, QuietChecksOnlyInTheFirstPlies) {
  // The only way to win here is the quiet mating check Rd8: the quiescence
  // search sees it only at the depths where it generates quiet checks.
  const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
  struct Case {
    int plies;      // "Quiescence Check Plies"
    int node_type;  // the full-width node above the quiescence search
    int depth;      // quiescence depth (0 = its first ply)
    bool checks;
  } cases[] = {
      {1, NODE_SCOUT, 0, true}, {1, NODE_SCOUT, -1, false}, {1, NODE_PV, 0, true},
      {1, NODE_PV, -1, true},   {1, NODE_PV, -2, false},    {0, NODE_PV, 0, true},
      {0, NODE_PV, -1, false},  {0, NODE_SCOUT, 0, false},  {2, NODE_SCOUT, -1, true},
      {2, NODE_SCOUT, -2, false},
  };
  for (const auto& c : cases) {
    option_set("Quiescence Check Plies", std::to_string(c.plies).c_str());
    Position& pos = prepare(fen, 1);
    Move pv[PV_MAX];
    // A node at depth 0 sets the thread's limit and hands over to qsearch.
    const int v0 = full_search(pos, -VALUE_MATE, VALUE_MATE, 0, 0, c.node_type, pv, 0);
    const int v = c.depth == 0 ? v0 : qsearch(pos, -VALUE_MATE, VALUE_MATE, c.depth, 0, 0);
    if (c.checks)
      EXPECT_EQ(v, VALUE_MATE - 1) << c.plies << " " << c.node_type << " " << c.depth;
    else
      EXPECT_LT(v, MATE_THRESHOLD) << c.plies << " " << c.node_type << " " << c.depth;
  }
}

// Every legal move that is neither a capture nor a promotion and leaves the
// enemy king attacked, found by trying them all.
std::set<std::string> all_quiet_checks(Position& pos) {
  std::set<std::string> out;
  MoveList list;
  gen_legal(list, pos);
  const Colour us = pos.side_to_move;
  for (int i = 0; i < list.count; i++) {
    const Move m = list.moves[i];
    if (pos.cells[move_to_sq(m)] != EMPTY || move_is_promotion(m) || move_kind(m) == MOVE_EN_PASSANT) continue;
    UndoRecord undo;
    board_make_move(pos, m, undo);
    const bool check = attack_is_attacked(pos, board_king_square(pos, us ^ 1), us);
    board_unmake_move(pos, m, undo);
    if (check) out.insert(SearchFixture::move_text(m));
  }
  return out;
}

TEST_F(QsearchTest, QuietCheckGeneratorFindsEveryQuietCheck) {
  const char* fens[] = {
      // Direct checks by every piece kind, pawn checks single and double.
      "4k3/8/8/8/1N6/8/3P1P2/R2QK1BR w K - 0 1",
      "8/8/8/3k4/8/8/2P1P3/4K2R w K - 0 1",
      // Discovered checks: bishop behind a knight, rook behind a pawn and a king.
      "7k/8/8/4N3/8/2B5/8/K7 w - - 0 1",
      "k7/8/8/8/8/8/P7/R3K3 w - - 0 1",
      "4k3/8/8/8/8/8/4K3/4R3 w - - 0 1",
      // Castling with check, both sides.
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
      "r3k3/8/8/8/8/8/8/3K4 b q - 0 1",
      // Castling whose rook checks along the first rank, on either wing.
      "8/8/8/8/8/8/8/k3K2R w K - 0 1",
      "8/8/8/8/8/8/8/R3K2k w Q - 0 1",
      "r3k2K/8/8/8/8/8/8/8 b q - 0 1",
      // A middlegame position with pins.
      "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
  };
  for (const char* fen : fens) {
    Position pos;
    board_from_fen(pos, fen);
    ASSERT_FALSE(attack_in_check(pos)) << fen;
    MoveList list;
    list.count = 0;
    gen_quiet_checks(list, pos);
    std::set<std::string> generated;
    for (int i = 0; i < list.count; i++) {
      const Move m = list.moves[i];
      EXPECT_EQ(pos.cells[move_to_sq(m)], EMPTY) << fen << " " << SearchFixture::move_text(m);
      if (move_is_legal(m, pos)) {
        EXPECT_TRUE(generated.insert(SearchFixture::move_text(m)).second)
            << fen << " twice: " << SearchFixture::move_text(m);
      }
    }
    EXPECT_EQ(generated, all_quiet_checks(pos)) << fen;
  }
}

// The same comparison along random play-outs, whose positions bring the
// checking pieces, the discoverers and the king into every kind of place.
TEST_F(QsearchTest, QuietCheckGeneratorMatchesTryingEveryMoveOnRandomPlayouts) {
  std::mt19937 rng(2718);
  int positions = 0, with_checks = 0;
  for (int game = 0; game < 60; game++) {
    Position pos;
    board_from_fen(pos, game % 2 ? START_FEN : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    for (int ply = 0; ply < 120; ply++) {
      MoveList legal;
      gen_legal(legal, pos);
      if (legal.count == 0) break;
      if (!attack_in_check(pos)) {
        MoveList list;
        list.count = 0;
        gen_quiet_checks(list, pos);
        std::set<std::string> generated;
        for (int i = 0; i < list.count; i++)
          if (move_is_legal(list.moves[i], pos)) generated.insert(SearchFixture::move_text(list.moves[i]));
        const std::set<std::string> expected = all_quiet_checks(pos);
        ASSERT_EQ(generated, expected) << game << " " << ply;
        positions++;
        with_checks += !expected.empty();
      }
      UndoRecord undo;
      board_make_move(pos, legal.moves[rng() % legal.count], undo);
    }
  }
  EXPECT_GT(positions, 2000);
  EXPECT_GT(with_checks, 500);
}

}  // namespace

// Checks answered by counter-checks would never end a line: after eight
// plies in check in a row (both sides alternately), the static evaluation
// stands; seven are still searched.
TEST_F(QsearchTest, ALongSeriesOfChecksEndsInTheEvaluation) {
  const char* fen = "4k3/pp6/8/8/8/8/4q2P/4K3 w - - 0 1";  // White in check; Kxe2
  const int height = 10;
  for (int in_a_row : {7, 8}) {
    Position& pos = prepare(fen, 1);
    for (int h = 0; h < height; h++) ply_records[0].in_check[h] = h > height - in_a_row;
    const uint64_t before = thread_states[0].nodes.load();
    const int v = qsearch(pos, -VALUE_MATE, VALUE_MATE, 0, height, 0);
    const uint64_t nodes = thread_states[0].nodes.load() - before;
    if (in_a_row == 8) {
      EXPECT_EQ(nodes, 1u);
      EXPECT_EQ(v, eval_position(pos, -VALUE_MATE, VALUE_MATE, 0));
    } else {
      EXPECT_GT(nodes, 1u) << "seven plies in check are still searched";
    }
  }
}

// Perft: the move generator against reference leaf counts, and against a
// second, independent generator (Debian's stockfish) when it is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "board/perft.h"
#include "board_test_util.h"

namespace {

struct SuiteLine {
  std::string fen;
  std::vector<uint64_t> counts;  // index d - 1
};

std::vector<SuiteLine> read_suite() {
  // tests/data/perftsuite.epd: counts from Debian's stockfish `go perft`,
  // made by tools/make_perft_suite.py.
  std::vector<SuiteLine> out;
  std::ifstream in(test_data_path("perftsuite.epd"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    SuiteLine s;
    size_t semi = line.find(';');
    s.fen = line.substr(0, semi);
    while (!s.fen.empty() && s.fen.back() == ' ') s.fen.pop_back();
    std::istringstream rest(line.substr(semi));
    std::string tag;
    uint64_t n;
    while (rest >> tag >> n) s.counts.push_back(n);
    out.push_back(s);
  }
  return out;
}

// Leaf limit of the suite run: about a million leaves per position in the
// test suite; TW_PERFT_LIMIT=0 runs every listed depth.
uint64_t suite_limit() {
  const char* env = std::getenv("TW_PERFT_LIMIT");
  if (env == nullptr) return 1200000;
  uint64_t v = std::strtoull(env, nullptr, 10);
  return v == 0 ? UINT64_MAX : v;
}

}  // namespace

TEST(Perft, Suite) {
  auto suite = read_suite();
  ASSERT_GE(suite.size(), 100u);
  uint64_t limit = suite_limit();
  auto pos = make_position(START_FEN);
  int checked = 0;
  for (const SuiteLine& s : suite) {
    board_from_fen(*pos, s.fen.c_str());
    for (size_t d = 0; d < s.counts.size(); d++) {
      if (s.counts[d] > limit) break;
      EXPECT_EQ(perft(*pos, static_cast<int>(d + 1)), s.counts[d]) << s.fen << " depth " << d + 1;
      checked++;
    }
  }
  EXPECT_GT(checked, 300);
}

namespace {

// Runs stockfish once on a batch of positions and returns, per position, the
// divide counts of `go perft depth`.
std::vector<std::map<std::string, uint64_t>> stockfish_divide(const std::vector<std::string>& fens, int depth) {
  char script[] = "/tmp/tw_sf_XXXXXX";
  int fd = mkstemp(script);
  std::string cmds;
  for (const std::string& f : fens) cmds += "position fen " + f + "\ngo perft " + std::to_string(depth) + "\n";
  cmds += "quit\n";
  if (write(fd, cmds.data(), cmds.size()) != static_cast<ssize_t>(cmds.size())) return {};
  close(fd);
  std::string cmd = std::string("/usr/games/stockfish < ") + script;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::map<std::string, uint64_t>> out;
  std::map<std::string, uint64_t> cur;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (line.rfind("Nodes searched", 0) == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    size_t colon = line.find(": ");
    if (colon == 4 || colon == 5) cur[line.substr(0, colon)] = std::strtoull(line.c_str() + colon + 2, nullptr, 10);
  }
  if (p) pclose(p);
  unlink(script);
  return out;
}

}  // namespace

TEST(Perft, DivideAgreesWithStockfishOnRandomPlayouts) {
  if (access("/usr/games/stockfish", X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
  // Positions from a few hundred seeded random play-outs; captures and
  // promotions are preferred now and then so that the games reach thin
  // boards, promotions and en-passant chances.
  std::mt19937 rng(4242);
  auto pos = make_position(START_FEN);
  std::vector<std::string> fens;
  int with_ep = 0, with_castle = 0, in_check = 0, with_promo = 0;
  for (int game = 0; game < 300; game++) {
    board_from_fen(*pos, START_FEN);
    int plies = 1 + static_cast<int>(rng() % 120);
    for (int ply = 0; ply < plies; ply++) {
      MoveList list;
      gen_legal(list, *pos);
      if (list.count == 0) break;
      Move m = list.moves[rng() % list.count];
      if (rng() % 2)
        for (int i = 0; i < list.count; i++)
          if (pos->cells[move_to_sq(list.moves[i])] != EMPTY || move_is_promotion(list.moves[i])) m = list.moves[i];
      UndoRecord u;
      board_make_move(*pos, m, u);
      // Stop now and then right after a double step that can be taken en
      // passant, which random play-outs rarely end on.
      if (pos->ep_square != 0 && rng() % 3 == 0) break;
    }
    MoveList list;
    gen_legal(list, *pos);
    if (list.count == 0) continue;
    char fen[128];
    board_to_fen(*pos, fen, sizeof fen);
    fens.push_back(fen);
    with_ep += pos->ep_square != 0;
    with_castle += pos->castle_flags != 0;
    in_check += attack_in_check(*pos);
    for (int i = 0; i < list.count; i++)
      if (move_is_promotion(list.moves[i])) { with_promo++; break; }
  }
  EXPECT_GT(with_ep, 0);
  EXPECT_GT(with_castle, 0);
  EXPECT_GT(in_check, 0);
  EXPECT_GT(with_promo, 0);
  for (int depth : {3, 4}) {
    std::vector<std::string> batch = fens;
    if (depth == 4) batch.resize(60);
    auto reference = stockfish_divide(batch, depth);
    ASSERT_EQ(reference.size(), batch.size());
    for (size_t i = 0; i < batch.size(); i++) {
      board_from_fen(*pos, batch[i].c_str());
      MoveList list;
      gen_legal(list, *pos);
      std::map<std::string, uint64_t> ours;
      for (int j = 0; j < list.count; j++) {
        UndoRecord u;
        board_make_move(*pos, list.moves[j], u);
        ours[move_text(list.moves[j])] = perft(*pos, depth - 1);
        board_unmake_move(*pos, list.moves[j], u);
      }
      EXPECT_EQ(ours, reference[i]) << batch[i] << " depth " << depth;
    }
  }
}

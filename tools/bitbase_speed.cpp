// Bitbase probe timing: loads the bitbases from the folder given (as
// "Bitbases Path" would) and times bitbase_probe_position, the engine's
// probe, over random legal 3-man positions of every ending (KPK, KNK, KBK,
// KRK, KQK) with the lone king to move, first on one thread, then on several
// at once.
//
//   ./build/tw_bitbase_speed FOLDER/ [THREADS] [PROBES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "board/geometry.h"
#include "board/position.h"
#include "egbb/egbb.h"
#include "shell/startup.h"

namespace {

// Random legal positions of king and piece against king.
std::vector<std::unique_ptr<Position>> make_positions(int count) {
  const Piece pieces[] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN,
                          BLACK_PAWN, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN};
  std::vector<std::unique_ptr<Position>> out;
  unsigned seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  while (static_cast<int>(out.size()) < count) {
    const int wk = next(64), bk = next(64), sq = next(64);
    const Piece p = pieces[next(10)];
    if (wk == bk || sq == wk || sq == bk || square_distance(square_from_64[wk], square_from_64[bk]) < 2) continue;
    if (piece_is_pawn(p) && (sq < 8 || sq >= 56)) continue;
    auto pos = std::make_unique<Position>();
    for (int s = 0; s < 256; s++) pos->cells[s] = square_is_on_board(s) ? EMPTY : EDGE;
    pos->cells[square_from_64[wk]] = WHITE_KING;
    pos->cells[square_from_64[bk]] = BLACK_KING;
    pos->cells[square_from_64[sq]] = p;
    // The lone king's side moves: the other king cannot be in check.
    pos->side_to_move = piece_colour(p) ^ 1;
    pos->castle_flags = 0;
    pos->ep_square = SQUARE_NONE;
    pos->fifty_count = 0;
    if (board_init_list(*pos)) out.push_back(std::move(pos));
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tw_bitbase_speed FOLDER/ [THREADS] [PROBES]\n");
    return 1;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  const int probes = argc > 3 ? std::atoi(argv[3]) : 2000000;
  startup_init_tables();
  if (bitbase_load(argv[1], 16 << 20) != 1) {
    std::printf("EgbbProbe NOT Loaded!\n");
    return 1;
  }
  const auto positions = make_positions(10000);
  long long found = 0;
  // Warm the cache, then time one thread.
  for (const auto& p : positions) {
    int v;
    found += bitbase_probe_position(*p, v);
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < probes; i++) {
    int v;
    found += bitbase_probe_position(*positions[i % positions.size()], v);
  }
  const double one = seconds_since(start);
  std::printf("1 thread : %.0f ns per probe (%d probes, %lld found)\n", one * 1e9 / probes, probes, found);

  start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      for (int i = 0; i < probes / threads; i++) {
        int v;
        bitbase_probe_position(*positions[(i + t * 997) % positions.size()], v);
      }
    });
  for (auto& th : pool) th.join();
  const double many = seconds_since(start);
  std::printf("%d threads: %.0f ns per probe overall, %.0f ns per probe per thread\n", threads,
              many * 1e9 / probes, many * 1e9 * threads / probes);
  return 0;
}

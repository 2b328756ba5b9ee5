// Reach sets: the squares a knight, king, bishop or rook reaches from a square on
// a board given as an occupancy set (bit = 64-index, a1 = 0, as in
// board/rays.h). A knight's jumps and a king's steps do not depend on the board; a slider's
// come from small tables indexed by the occupancy of one line at a time.
//
// On a line of eight squares a slider's reach depends only on its own place
// and on which of the six inner squares are taken (a man on an end square
// ends the line anyway). So one byte table, per file of the slider and inner
// occupancy, gives the reach along a rank; a diagonal holds one square per
// file, so the same table serves it once the diagonal's men are gathered
// into one byte of files, and its answer is spread back over the ranks and
// cut to the diagonal. A file's men are gathered the same way after a shift
// to the a-file; its reach comes from a table of a-file sets.
//
// Gathering is one multiplication: every bit of the masked line is copied to
// the top byte by a term of the multiplier, and no two copies land on the
// same bit (the partial products meet nowhere), so no carry disturbs the
// result. Each reach takes a mask, a multiplication, a shift and a load;
// there is no bit scan and no branch, where a walk per ray needs four of
// each.
#pragma once

#include <cstdint>

namespace reach_detail {

constexpr uint64_t FILE_A_SET = 0x0101010101010101ULL;
// Copies the squares of one diagonal (one square per file) into the top
// byte: the square on file f reaches bit 57 + f, so after >> 58 files b..g
// are bits 0..5.
constexpr uint64_t DIAGONAL_GATHER = 0x0202020202020202ULL;
// Copies a2..a7 (bits 8k, k = 1..6) to bits 57 + k: the term 2^(57 - 7k)
// for each k; after >> 58 ranks 2..7 are bits 0..5.
constexpr uint64_t FILE_GATHER = (1ULL << 50) | (1ULL << 43) | (1ULL << 36) | (1ULL << 29) | (1ULL << 22) | (1ULL << 15);

// Reach along an eight-square line from place p with the inner occupancy
// inner (bits 0..5 for places 1..6): each way up to the first man, who is
// included, or to the end.
constexpr unsigned line_reach(int p, unsigned inner) {
  unsigned occ = inner << 1, reach = 0;
  for (int x = p + 1; x < 8; x++) {
    reach |= 1u << x;
    if (occ & (1u << x)) break;
  }
  for (int x = p - 1; x >= 0; x--) {
    reach |= 1u << x;
    if (occ & (1u << x)) break;
  }
  return reach;
}

struct LineTables {
  uint8_t reach[8][64];         // by place on the line and inner occupancy
  uint64_t file_reach[8][64];   // the same for a file, as a set on the a-file, by rank
  uint64_t diagonal[64];        // the a1-h8 way diagonal through the square
  uint64_t anti_diagonal[64];   // the a8-h1 way one
};

constexpr LineTables line_tables_build() {
  LineTables t{};
  for (int p = 0; p < 8; p++)
    for (unsigned inner = 0; inner < 64; inner++) {
      unsigned r = line_reach(p, inner);
      t.reach[p][inner] = static_cast<uint8_t>(r);
      uint64_t file = 0;
      for (int k = 0; k < 8; k++)
        if (r & (1u << k)) file |= uint64_t{1} << (8 * k);
      t.file_reach[p][inner] = file;
    }
  for (int sq = 0; sq < 64; sq++) {
    int f = sq % 8, r = sq / 8;
    uint64_t d = 0, a = 0;
    for (int x = 0; x < 8; x++) {
      int rd = r + (x - f), ra = r - (x - f);
      if (rd >= 0 && rd < 8) d |= uint64_t{1} << (8 * rd + x);
      if (ra >= 0 && ra < 8) a |= uint64_t{1} << (8 * ra + x);
    }
    t.diagonal[sq] = d;
    t.anti_diagonal[sq] = a;
  }
  return t;
}

inline constexpr LineTables LINES = line_tables_build();

// A knight's and a king's steps, which do not depend on the board.
struct StepTable {
  uint64_t knight[64];
  uint64_t king[64];
};

constexpr StepTable step_table_build() {
  StepTable t{};
  constexpr int KNIGHT_JUMPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  constexpr int KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int sq = 0; sq < 64; sq++)
    for (int i = 0; i < 8; i++) {
      int f = sq % 8 + KNIGHT_JUMPS[i][0], r = sq / 8 + KNIGHT_JUMPS[i][1];
      if (f >= 0 && f < 8 && r >= 0 && r < 8) t.knight[sq] |= uint64_t{1} << (8 * r + f);
      f = sq % 8 + KING_STEPS[i][0], r = sq / 8 + KING_STEPS[i][1];
      if (f >= 0 && f < 8 && r >= 0 && r < 8) t.king[sq] |= uint64_t{1} << (8 * r + f);
    }
  return t;
}

inline constexpr StepTable STEPS = step_table_build();

// Reach along a diagonal given as a set through a square on file f.
inline uint64_t diagonal_reach(uint64_t occ, uint64_t diagonal, int f) {
  unsigned inner = static_cast<unsigned>(((occ & diagonal) * DIAGONAL_GATHER) >> 58);
  return (LINES.reach[f][inner] * FILE_A_SET) & diagonal;
}

}  // namespace reach_detail

// The squares a knight on s64 jumps to.
inline uint64_t reach_knight(int s64) { return reach_detail::STEPS.knight[s64]; }

// The squares a king on s64 steps to.
inline uint64_t reach_king(int s64) { return reach_detail::STEPS.king[s64]; }

// The squares a bishop on s64 reaches: along each diagonal up to and
// including the first man, or to the edge.
inline uint64_t reach_bishop(uint64_t occ, int s64) {
  using namespace reach_detail;
  int f = s64 & 7;
  return diagonal_reach(occ, LINES.diagonal[s64], f) | diagonal_reach(occ, LINES.anti_diagonal[s64], f);
}

// The squares a rook on s64 reaches, the same way along its rank and file.
inline uint64_t reach_rook(uint64_t occ, int s64) {
  using namespace reach_detail;
  int f = s64 & 7, r8 = s64 & 56;
  unsigned rank_inner = static_cast<unsigned>(occ >> (r8 + 1)) & 63;
  unsigned file_inner = static_cast<unsigned>((((occ >> f) & FILE_A_SET) * FILE_GATHER) >> 58);
  return (uint64_t{LINES.reach[f][rank_inner]} << r8) | (LINES.file_reach[s64 >> 3][file_inner] << f);
}

#include "eval/pawn.h"

#include <cstdlib>
#include <cstring>

#include "board/geometry.h"
#include "eval/weights.h"
#include "shell/output.h"
#include "shell/resources.h"

EvalCache<PawnInfo> pawn_cache[MAX_THREADS];

namespace {

// Penalties and bonuses, opening / endgame. A weakness on a file without
// enemy pawns is easier to attack (rooks), so isolated and backward pawns
// cost more in the opening when the file is open.
constexpr int DOUBLED_OP = -10, DOUBLED_EG = -20;
constexpr int ISOLATED_CLOSED_OP = -10, ISOLATED_CLOSED_EG = -20;
constexpr int ISOLATED_OPEN_OP = -20, ISOLATED_OPEN_EG = -20;
constexpr int BACKWARD_CLOSED_OP = -8, BACKWARD_CLOSED_EG = -10;
constexpr int BACKWARD_OPEN_OP = -16, BACKWARD_OPEN_EG = -10;

}  // namespace

void pawn_compute(PawnInfo& info, const Position& pos) {
  int opening[2] = {0, 0}, endgame[2] = {0, 0};
  for (Colour c = WHITE; c <= BLACK; c++) {
    const int* own = pos.pawn_files[c];
    const int* opp = pos.pawn_files[c ^ 1];
    int file_mask = 0;
    info.flags[c] = 0;
    info.passed_files[c] = 0;
    for (const int* s = pos.pawn_list[c]; *s; s++) {
      int f = square_file(*s);
      int r = square_relative_rank(*s, c);
      file_mask |= 1 << (f - 4);
      if (r == RANK_2) info.flags[c] |= PF_SECOND_RANK;

      int own_left = own[f - 1], own_right = own[f + 1];
      int own_adj = own_left | own_right;
      int file_all = own[f] | bits_reversed[opp[f]];
      int opp_left = bits_reversed[opp[f - 1]], opp_right = bits_reversed[opp[f + 1]];
      int opp_adj = opp_left | opp_right;
      bool open = (file_all & rank_bit_gt[r]) == 0;

      if (own[f] & rank_bit_lt[r]) {  // an own pawn behind: this one is the doubled one
        opening[c] += DOUBLED_OP;
        endgame[c] += DOUBLED_EG;
      }

      bool isolated = own_adj == 0;
      bool backward = false;
      if (!isolated && (own_adj & rank_bit_le[r]) == 0) {
        // No neighbour level with or behind it: it is backward unless it can
        // safely step up to a neighbour one (or, from its second rank, two)
        // ranks ahead.
        if (own_adj & rank_bit_ahead1[r])
          backward = (file_all & rank_bit_ahead1[r]) || (opp_adj & rank_bit_ahead2[r]);
        else if (r == RANK_2 && (own_adj & rank_bit_eq[r + 2]))
          backward = (file_all & rank_bit_ahead2[r]) || (opp_adj & rank_bit_ahead3[r]);
        else
          backward = true;
      }
      if (isolated) {
        opening[c] += open ? ISOLATED_OPEN_OP : ISOLATED_CLOSED_OP;
        endgame[c] += open ? ISOLATED_OPEN_EG : ISOLATED_CLOSED_EG;
      }
      if (backward) {
        opening[c] += open ? BACKWARD_OPEN_OP : BACKWARD_CLOSED_OP;
        endgame[c] += open ? BACKWARD_OPEN_EG : BACKWARD_CLOSED_EG;
      }

      if (!open) continue;
      if ((opp_adj & rank_bit_gt[r]) == 0) {
        info.passed_files[c] |= static_cast<uint8_t>(1 << (f - 4));
        continue;
      }
      // Candidate: its neighbours can support its advance against the enemy
      // pawns that guard its path, both in number and right now.
      int support = bits_count[own_left & rank_bit_le[r]] + bits_count[own_right & rank_bit_le[r]] -
                    bits_count[opp_left & rank_bit_gt[r]] - bits_count[opp_right & rank_bit_gt[r]];
      int immediate = bits_count[own_left & rank_bit_eq[r - 1]] + bits_count[own_right & rank_bit_eq[r - 1]] -
                      bits_count[opp_left & rank_bit_eq[r + 1]] - bits_count[opp_right & rank_bit_eq[r + 1]];
      if (support >= 0 && immediate >= 0) {
        int factor = PASSED_RANK_FACTOR[r];
        opening[c] += 5 + (50 * factor + 128) / 256;
        endgame[c] += 10 + (100 * factor + 128) / 256;
      }
    }

    info.single_pawn[c] = 0;
    if (bits_count[file_mask] == 1) {
      int f = bits_first_rank[file_mask];  // bit index + 4 is the file16
      int r0 = bits_first_rank[own[f]];
      int opp_adj = bits_reversed[opp[f - 1]] | bits_reversed[opp[f + 1]];
      if ((opp_adj & rank_bit_gt[r0]) == 0) info.single_pawn[c] = static_cast<uint8_t>(bits_last_rank[own[f]] * 16 + f);
    }
  }
  info.opening = static_cast<int16_t>(weight_scale(opening[WHITE] - opening[BLACK], weight_pawn_structure));
  info.endgame = static_cast<int16_t>(weight_scale(endgame[WHITE] - endgame[BLACK], weight_pawn_structure));
}

void pawn_tables_reset() {
  pawn_init_weights();
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_free(pawn_cache[t]);
}

void pawn_tables_alloc() {
  // A thread whose table cannot be allocated computes every record afresh.
  for (ThreadId t = 0; t < thread_count && t < MAX_THREADS; t++) cache_alloc(pawn_cache[t], PAWN_CACHE_SIZE);
}

void pawn_tables_clear() {
  for (ThreadId t = 0; t < MAX_THREADS; t++) cache_clear(pawn_cache[t]);
}

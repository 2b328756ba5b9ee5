// Pawn structure: doubled, isolated, backward and candidate pawns, the
// passed-pawn files, and a few facts about each side's pawns that later terms
// need (a pawn still on its second rank, a single pawn file for the endgame
// draw rules).
//
// It depends only on the pawns, so the record is cached per search thread
// under the pawn key and recomputed only on a miss. Everything is computed
// with bit operations on the position's pawn sets, each colour's seen from
// its own side (Black's ranks mirrored by a byte swap), so that every rule
// is a shift or a fill of a set and holds for all of a colour's pawns at
// once. Passed pawns are only found here; their value depends on the kings
// and pieces and is scored by the position evaluation.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/cache.h"

constexpr uint8_t PF_SECOND_RANK = 1;  // the colour has a pawn on its own second rank

struct PawnInfo {
  uint32_t lock;            // high 32 bits of pawn_key
  int16_t opening;          // pawn-structure score, White's view, already scaled
  int16_t endgame;
  uint8_t flags[2];         // PF_*, per colour
  uint8_t passed_files[2];  // bit (file16 - 4) per file holding a passed pawn
  // When all of a colour's pawns stand on one file and the rearmost has no
  // enemy pawn ahead on the neighbouring files: the most advanced one as
  // relative rank16 * 16 + file16; else 0.
  uint8_t single_pawn[2];
};

constexpr int PAWN_CACHE_SIZE = 16384;
extern EvalCache<PawnInfo> pawn_cache[MAX_THREADS];

// Fills every field but lock; pure.
void pawn_compute(PawnInfo& info, const Position& pos);
// The record from the thread's table, computed and stored on a miss.
// Inline: every evaluation reads the record, nearly always from the table.
inline void pawn_probe(PawnInfo& info, const Position& pos, ThreadId thread) {
  cache_probe<PawnInfo, pawn_compute>(pawn_cache[thread], pos.pawn_key, info, pos);
}

// Pawn weights from their options, then every thread's table released.
void pawn_tables_reset();
// A zeroed table of PAWN_CACHE_SIZE records for threads 0 .. thread_count - 1.
void pawn_tables_alloc();
// Every allocated table back to all-zero records (after a weight change).
void pawn_tables_clear();

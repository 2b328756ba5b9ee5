// Material evaluation: everything that depends only on how many pieces of
// each kind are on the board.
//
// For one material configuration this computes the balance in both game
// phases, the phase itself (0 = all pieces on, 256 = none), the code of the
// small endgames the engine knows (recog), draw hints, per-colour flags for
// king danger and pawn endings, and per colour a win-chance multiplier in
// sixteenths that damps the final score of a side that cannot realistically
// win. The record is cached per search thread under the material key. It
// depends on the option weights too, so a setoption that changes a weight
// clears every table (material_tables_clear): a stale record would make a
// position's score depend on which positions were evaluated before.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/cache.h"

// flags
constexpr uint8_t MAT_DRAWISH = 1;
constexpr uint8_t MAT_OPPOSITE_BISHOPS = 2;
// cflags, per colour
constexpr uint8_t CF_PAWNS_ONLY = 1;    // no knight, rook or queen, at least one pawn
constexpr uint8_t CF_BISHOP_PAWNS = 2;  // at most a bishop besides the pawns, opponent has a piece
constexpr uint8_t CF_KNIGHT_PAWN = 4;   // exactly knight and pawn, opponent has a piece
constexpr uint8_t CF_KING_DANGER = 8;   // the opponent has a queen and another piece

// Endgame codes (recog); the comments read "White's men vs Black's men".
enum : uint8_t {
  RECOG_NONE = 0,
  RECOG_KK = 1,
  RECOG_KBK = 2,
  RECOG_KKB = 3,
  RECOG_KNK = 4,
  RECOG_KKN = 5,
  RECOG_KPK = 6,
  RECOG_KKP = 7,
  RECOG_KQKQ = 8,
  RECOG_KQKP = 9,
  RECOG_KPKQ = 10,
  RECOG_KRKR = 11,
  RECOG_KRKP = 12,
  RECOG_KPKR = 13,
  RECOG_KBKB = 14,
  RECOG_KBKP = 15,
  RECOG_KPKB = 16,
  RECOG_KBPK = 17,
  RECOG_KKBP = 18,
  RECOG_KNKN = 19,
  RECOG_KNKP = 20,
  RECOG_KPKN = 21,
  RECOG_KNPK = 22,
  RECOG_KKNP = 23,
  RECOG_KRPKR = 24,
  RECOG_KRKRP = 25,
  RECOG_KBPKB = 26,
  RECOG_KBKBP = 27,
};

struct MaterialInfo {
  uint32_t lock;       // high 32 bits of material_key
  uint8_t recog;       // endgame code, RECOG_*
  uint8_t flags;       // MAT_*
  uint8_t cflags[2];   // CF_*, per colour
  uint8_t mul[2];      // win-chance multiplier per colour, 16 = full, 0 = cannot win
  int16_t phase;       // 0 (all pieces) .. 256 (no pieces)
  int16_t opening;     // balance, White's view, already scaled by "Material"
  int16_t endgame;
};

constexpr int MATERIAL_CACHE_SIZE = 256;
extern EvalCache<MaterialInfo> material_cache[MAX_THREADS];

// Fills every field but lock from the piece counts; pure.
void material_compute(MaterialInfo& info, const Position& pos);
// The record from the thread's table, computed and stored on a miss.
// Inline: every evaluation reads the record, nearly always from the table.
inline void material_probe(MaterialInfo& info, const Position& pos, ThreadId thread) {
  cache_probe<MaterialInfo, material_compute>(material_cache[thread], pos.material_key, info, pos);
}

// Material weights from their options, then every thread's table released.
void material_tables_reset();
// A zeroed table of MATERIAL_CACHE_SIZE records for threads 0 .. thread_count - 1.
void material_tables_alloc();
// Every allocated table back to all-zero records (after a weight change).
void material_tables_clear();

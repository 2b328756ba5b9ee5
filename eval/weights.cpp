#include "eval/weights.h"

#include <cstring>

#include "board/geometry.h"
#include "eval/king.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "shell/options.h"

int16_t pst_table[12][64][2];

int weight_material = 256;
int exchange_bonus = 15;
int bishop_pair_opening = 50;
int bishop_pair_endgame = 70;
int weight_pst = 256;
int weight_pawn_structure = 256;
int weight_king_safety = 256;
int king_centre_endgame = 5;
int king_escape_endgame = 2;
int weight_passed_pawns = 256;
int weight_piece_activity = 256;
int weight_king_attack = 256;
bool pawn_holes = false;

int PASSED_RANK_FACTOR[16];
uint8_t mobility_target[2][256];
uint8_t king_attack_weight[256];

const int KING_ATTACK_SUM_CURVE[32] = {0,   34,  48,  59,  68,  76,  83,  90,  96,  102, 107,
                                       113, 118, 122, 127, 131, 136, 140, 144, 148, 152, 156,
                                       159, 163, 166, 170, 173, 176, 180, 183, 186, 189};
const int KING_ATTACK_COUNT_CURVE[16] = {0, 51, 72, 88, 101, 113, 124, 134, 143, 152, 160, 168, 175, 182, 189, 196};
const int KING_ATTACK_SCALE[16] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256, 256, 256, 256, 256, 256};

const int KNIGHT_MOBILITY[9] = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
const int BISHOP_MOBILITY[14] = {-30, -25, -20, -15, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35};
const int ROOK_MOBILITY_OPENING[15] = {-14, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14};
const int ROOK_MOBILITY_ENDGAME[15] = {-28, -24, -20, -16, -12, -8, -4, 0, 4, 8, 12, 16, 20, 24, 28};

// A knight is strongest on the fourth to sixth ranks near the centre, where
// a pawn behind it protects it and no enemy pawn can easily chase it away.
const int KNIGHT_OUTPOST[2][64] = {
    {
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 1
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 2
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 3
        0, 2, 5, 10, 10, 5, 2, 0,  // rank 4
        0, 2, 5, 10, 10, 5, 2, 0,  // rank 5
        0, 0, 4, 5,  5,  4, 0, 0,  // rank 6
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 7
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 8
    },
    {
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 1
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 2
        0, 0, 4, 5,  5,  4, 0, 0,  // rank 3
        0, 2, 5, 10, 10, 5, 2, 0,  // rank 4
        0, 2, 5, 10, 10, 5, 2, 0,  // rank 5
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 6
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 7
        0, 0, 0, 0,  0,  0, 0, 0,  // rank 8
    },
};

namespace {

// Profiles of the piece-square tables, index 0 = file a or rank 1.
constexpr int PAWN_FILE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int PAWN_RANK_ENDGAME[8] = {0, -1, -1, 0, 1, 2, 3, 0};
constexpr int KNIGHT_LINE[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int KNIGHT_RANK[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int BISHOP_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int ROOK_FILE[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int QUEEN_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_FILE[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int KING_RANK[8] = {1, 0, -2, -3, -3, -2, -1, -1};

// King endgame tables; symmetric by ranks, so one row serves rank r and
// rank 9 - r (row 0 = ranks 1 and 8 ... row 3 = ranks 4 and 5).
constexpr int KING_CENTRE_A[4][8] = {
    {-3, -2, -1, 0, 0, -1, -2, -3},
    {-2, -1, 0, 1, 1, 0, -1, -2},
    {-1, 0, 1, 2, 2, 1, 0, -1},
    {0, 1, 2, 3, 3, 2, 1, 0},
};
constexpr int KING_CENTRE_B[4][8] = {
    {-3, -3, -3, -3, -3, -3, -3, -3},
    {-3, 0, 0, 0, 0, 0, 0, -3},
    {-3, 0, 3, 3, 3, 3, 0, -3},
    {-3, 0, 3, 4, 4, 3, 0, -3},
};
constexpr int KING_CORNER[4][8] = {
    {-3, -1, 0, 0, 0, 0, -1, -3},
    {-1, 0, 0, 0, 0, 0, 0, -1},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// The options are read unchecked by the option table; a value outside the
// declared range would let a weight overflow the 16-bit tables and records,
// so the reader keeps it inside the range.
int option_in_range(const char* name, int lo, int hi) {
  int v = option_get_int(name);
  return v < lo ? lo : v > hi ? hi : v;
}

int percent_weight(const char* name) { return weight_from_percent(option_in_range(name, 0, 200)); }

void set_white_entry(int piece, int sq, int opening, int endgame) {
  pst_table[piece][sq][0] = static_cast<int16_t>(opening);
  pst_table[piece][sq][1] = static_cast<int16_t>(endgame);
}

}  // namespace

static void build_pst();
static void build_constant_tables();

void eval_init_material_weights() {
  weight_material = percent_weight("Material");
  exchange_bonus = option_in_range("Exchange Bonus", 0, 50);
  bishop_pair_opening = option_in_range("Bishop Pair Opening", 0, 100);
  bishop_pair_endgame = option_in_range("Bishop Pair Endgame", 0, 100);
}

void eval_init_pst() {
  weight_pst = percent_weight("Piece Square Tables");
  weight_king_safety = percent_weight("King Safety");
  weight_pawn_structure = percent_weight("Pawn Structure");
  king_centre_endgame = option_in_range("King Centre Endgame", 0, 15);
  king_escape_endgame = option_in_range("King Escape Endgame", 0, 15);
  build_pst();
}

static void build_pst() {
  std::memset(pst_table, 0, sizeof pst_table);
  for (int sq = 0; sq < 64; sq++) {
    int f = sq & 7, r = sq >> 3;
    int row = r < 4 ? r : 7 - r;
    bool long_diagonal = f == r || f + r == 7;

    int pawn_op = 5 * PAWN_FILE[f];
    if ((f == 3 || f == 4) && (r == 2 || r == 4)) pawn_op += 10;  // d3 e3 d5 e5
    if ((f == 3 || f == 4) && r == 3) pawn_op += 20;                // d4 e4
    set_white_entry(INDEX_WP, sq, weight_scale(pawn_op, weight_pawn_structure),
                    weight_scale(PAWN_RANK_ENDGAME[r], weight_pawn_structure));

    int knight_op = 5 * KNIGHT_LINE[f] + 5 * KNIGHT_LINE[r] + 5 * KNIGHT_RANK[r];
    if (r == 7 && (f == 0 || f == 7)) knight_op -= 100;  // a8, h8: a knight there is nearly trapped
    int knight_eg = 5 * KNIGHT_LINE[f] + 5 * KNIGHT_LINE[r];
    set_white_entry(INDEX_WN, sq, weight_scale(knight_op, weight_pst), weight_scale(knight_eg, weight_pst));

    int bishop_op = 2 * BISHOP_LINE[f] + 2 * BISHOP_LINE[r];
    if (r == 0) bishop_op -= 10;  // undeveloped
    if (long_diagonal) bishop_op += 4;
    int bishop_eg = 3 * BISHOP_LINE[f] + 3 * BISHOP_LINE[r];
    set_white_entry(INDEX_WB, sq, weight_scale(bishop_op, weight_pst), weight_scale(bishop_eg, weight_pst));

    set_white_entry(INDEX_WR, sq, weight_scale(3 * ROOK_FILE[f], weight_pst), 0);

    int queen_op = r == 0 ? -5 : 0;
    int queen_eg = 4 * QUEEN_LINE[f] + 4 * QUEEN_LINE[r];
    set_white_entry(INDEX_WQ, sq, weight_scale(queen_op, weight_pst), weight_scale(queen_eg, weight_pst));

    int king_op = 10 * KING_FILE[f] + 10 * KING_RANK[r];
    int king_eg = king_centre_endgame * (KING_CENTRE_A[row][f] + KING_CENTRE_B[row][f]) +
                  king_escape_endgame * KING_CORNER[row][f];
    set_white_entry(INDEX_WK, sq, weight_scale(king_op, weight_king_safety), king_eg);
  }
  // Black's entries are White's mirrored by ranks and negated.
  for (int piece = 0; piece < 12; piece += 2)
    for (int sq = 0; sq < 64; sq++)
      for (int phase = 0; phase < 2; phase++)
        pst_table[piece + 1][sq][phase] = static_cast<int16_t>(-pst_table[piece][sq ^ 56][phase]);
}

void eval_init_position_weights() {
  weight_passed_pawns = percent_weight("Passed Pawns");
  weight_piece_activity = percent_weight("Piece Activity");
  weight_king_attack = percent_weight("King Attack");
  weight_king_safety = percent_weight("King Safety");
  pawn_holes = option_get_bool("Pawn Holes");
}

void pawn_init_weights() {
  weight_pawn_structure = percent_weight("Pawn Structure");
  build_constant_tables();
}

void eval_init_tables() {
  eval_init_position_weights();
  build_constant_tables();
}

void eval_init_static_tables() {
  build_constant_tables();
  king_init_tables();
  build_pst();
}

// Tables that depend on no option; rebuilding them gives the same contents.
static void build_constant_tables() {
  for (int r = 0; r < 16; r++) PASSED_RANK_FACTOR[r] = 0;
  PASSED_RANK_FACTOR[RANK_4] = 26;
  PASSED_RANK_FACTOR[RANK_5] = 77;
  PASSED_RANK_FACTOR[RANK_6] = 154;
  PASSED_RANK_FACTOR[RANK_7] = 256;
  for (int c = 0; c < 2; c++) {
    for (int code = 0; code < 256; code++) mobility_target[c][code] = 0;
    mobility_target[c][EMPTY] = 1;
    for (int i = 0; i < 12; i++) {
      Piece p = PIECE_FROM_LETTER[i];
      if (piece_is_colour(p, c ^ 1)) mobility_target[c][p] = 1;
    }
  }
  for (int code = 0; code < 256; code++) king_attack_weight[code] = 0;
  king_attack_weight[WHITE_KNIGHT] = king_attack_weight[BLACK_KNIGHT] = KING_ATTACK_KNIGHT;
  king_attack_weight[WHITE_BISHOP] = king_attack_weight[BLACK_BISHOP] = KING_ATTACK_BISHOP;
  king_attack_weight[WHITE_ROOK] = king_attack_weight[BLACK_ROOK] = KING_ATTACK_ROOK;
  king_attack_weight[WHITE_QUEEN] = king_attack_weight[BLACK_QUEEN] = KING_ATTACK_QUEEN;
}

void eval_options_changed() {
  pawn_init_weights();
  eval_init_material_weights();
  eval_init_pst();
  eval_init_position_weights();
  // Cached records were computed with the old weights; keeping them would make
  // a position's score depend on which positions were evaluated before.
  material_tables_clear();
  pawn_tables_clear();
  eval_score_tables_clear();
}

// Evaluation weights and constant tables.
//
// The tunable scale factors of the evaluation are UCI options in percent.
// They are read into the integer globals below only when the engine sets up
// its resources and after each setoption, never during a search, so the
// evaluation reads plain globals and every search thread shares them without
// locks. A percent p becomes a weight in 256ths, (p * 256 + 50) / 100, and a
// term x is scaled by x * w / 256, truncating toward zero.
//
// pst_table holds, per piece index (white even, black odd) and 64-index
// square, the opening and endgame piece-square values from White's point of
// view (black entries are negated mirrors of the white ones). Positions sum
// it incrementally into psq_opening / psq_endgame, so a position set up
// before a table change keeps its old sums until it is set up again.
#pragma once

#include <cstdint>

extern int16_t pst_table[12][64][2];

// ---- option-driven weights ----
extern int weight_material;        // "Material", 256ths
extern int exchange_bonus;         // "Exchange Bonus", centipawns
extern int bishop_pair_opening;    // "Bishop Pair Opening"
extern int bishop_pair_endgame;    // "Bishop Pair Endgame"
extern int weight_pst;             // "Piece Square Tables": knight, bishop, rook, queen entries
extern int weight_pawn_structure;  // "Pawn Structure": pawn entries and pawn-structure scores
extern int weight_king_safety;     // "King Safety": king opening entries and the shelter
extern int king_centre_endgame;    // "King Centre Endgame"
extern int king_escape_endgame;    // "King Escape Endgame"
extern int weight_passed_pawns;    // "Passed Pawns"
extern int weight_piece_activity;  // "Piece Activity": mobility and placement
extern int weight_king_attack;     // "King Attack": attack by several pieces
extern bool pawn_holes;            // "Pawn Holes": mobility counts only squares no enemy pawn attacks

// ---- constant tables ----
// Passed-pawn value by relative rank16: fourth rank 26 .. seventh rank 256.
extern int PASSED_RANK_FACTOR[16];
// 1 for a cell a piece of the colour may move to (empty or enemy), else 0.
extern uint8_t mobility_target[2][256];
// Contribution of a piece code to the king-attack sums: N 1, B 1, R 2, Q 4.
extern uint8_t king_attack_weight[256];
// The same weights by kind, known to the compiler.
constexpr int KING_ATTACK_KNIGHT = 1, KING_ATTACK_BISHOP = 1, KING_ATTACK_ROOK = 2, KING_ATTACK_QUEEN = 4;

extern const int KING_ATTACK_SUM_CURVE[32];
extern const int KING_ATTACK_COUNT_CURVE[16];
extern const int KING_ATTACK_SCALE[16];

extern const int KNIGHT_MOBILITY[9];
extern const int BISHOP_MOBILITY[14];
extern const int ROOK_MOBILITY_OPENING[15];
extern const int ROOK_MOBILITY_ENDGAME[15];
extern const int KNIGHT_OUTPOST[2][64];

inline int weight_from_percent(int percent) { return (percent * 256 + 50) / 100; }
inline int weight_scale(int x, int weight) { return x * weight / 256; }

// "Material", "Exchange Bonus", "Bishop Pair Opening", "Bishop Pair Endgame".
void eval_init_material_weights();
// Reads the piece-square options and rebuilds pst_table.
void eval_init_pst();
// "Passed Pawns", "Piece Activity", "King Attack", "King Safety", "Pawn Holes".
void eval_init_position_weights();
// "Pawn Structure" and the passed-pawn rank factors.
void pawn_init_weights();
// eval_init_position_weights, then mobility_target and king_attack_weight.
void eval_init_tables();
// At start-up, before any option is read: the constant tables and a
// piece-square table built from the default weights.
void eval_init_static_tables();
// Everything that depends on the evaluation options, after a setoption:
// pawn-structure weight, material weights, piece-square table, position weights.
void eval_options_changed();

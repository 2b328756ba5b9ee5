// Helpers of the search tests: positions from FEN kept off the stack, move
// codes from text, and the option table at its defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "shell/options.h"
#include "support/test_support.h"

inline std::unique_ptr<Position> search_position(const char* fen) { return test_position(fen); }

inline std::string text_of(Move m) { return test_move_text(m); }

// The move code of a UCI text in pos (castle and en-passant kinds added).
inline Move move_of(const Position& pos, const char* text) { return move_from_text(pos, text); }

inline std::vector<std::string> legal_texts(Position& pos) {
  MoveList list;
  gen_legal(list, pos);
  std::vector<std::string> out;
  for (int i = 0; i < list.count; i++) out.push_back(text_of(list.moves[i]));
  return out;
}

// Every option back to its default value.
inline void options_at_defaults() { option_init_defaults(); }

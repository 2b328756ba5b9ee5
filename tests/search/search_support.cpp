// The exhaustive mate finder of search_fixture.h: plain minimax over legal
// moves, sharing nothing with the search but the board.
#include "search_fixture.h"

namespace {

bool defender_lost(Position& pos, int n);

bool attacker_mates(Position& pos, int n) {
  if (n <= 0) return false;
  MoveList list;
  gen_legal(list, pos);
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    board_make_move(pos, list.moves[i], undo);
    const bool mated = defender_lost(pos, n - 1);
    board_unmake_move(pos, list.moves[i], undo);
    if (mated) return true;
  }
  return false;
}

// The defender to move is mated now or within n further attacker moves.
bool defender_lost(Position& pos, int n) {
  MoveList list;
  gen_legal(list, pos);
  if (list.count == 0) return attack_in_check(pos);
  if (n == 0) return false;
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    board_make_move(pos, list.moves[i], undo);
    const bool lost = attacker_mates(pos, n);
    board_unmake_move(pos, list.moves[i], undo);
    if (!lost) return false;
  }
  return true;
}

}  // namespace

bool brute_force_mate_in(Position& pos, int n) { return attacker_mates(pos, n); }

std::vector<std::string> brute_force_mating_moves(Position& pos, int n) {
  std::vector<std::string> keys;
  MoveList list;
  gen_legal(list, pos);
  for (int i = 0; i < list.count; i++) {
    UndoRecord undo;
    board_make_move(pos, list.moves[i], undo);
    const bool mated = defender_lost(pos, n - 1);
    board_unmake_move(pos, list.moves[i], undo);
    if (mated) keys.push_back(SearchFixture::move_text(list.moves[i]));
  }
  return keys;
}

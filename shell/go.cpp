// TEMPORARY go command: the search replaces this file. It answers at once
// with the first legal move of root_position ("bestmove 0000" when there is
// none), but already keeps the command-loop protocol: under go infinite or
// go ponder the move is held until stop or ponderhit.
#include "shell/go.h"

#include <cstring>

#include "board/move.h"
#include "board/movegen.h"
#include "shell/output.h"
#include "shell/uci.h"

SearchLimits search_limits;

// The move found by the last go, sent by search_release_bestmove.
static Move held_move = MOVE_NONE;

void search_limits_clear() {
  search_limits.infinite_or_ponder = false;
  search_limits.depth_limited = false;
  search_limits.depth_limit = 0;
  search_limits.time_limited = false;
  search_limits.time_normal = 0.0;
  search_limits.time_extended = 0.0;
  search_limits.time_max = 0.0;
}

void search_state_reset() {}

void search_request_stop() {}

void search_set_multipv(int multipv_last) { (void)multipv_last; }

void search_release_bestmove() {
  char text[8] = "0000";
  if (held_move != MOVE_NONE) move_to_text(held_move, text, sizeof text);
  send_line("bestmove %s", text);
}

static Move first_legal_move() {
  if (!root_position.legal_kings) return MOVE_NONE;
  Position pos = root_position;
  MoveList list;
  gen_legal(list, pos);
  return list.count > 0 ? list.moves[0] : MOVE_NONE;
}

void parse_go(char* line) {
  bool infinite = false, ponder = false;
  for (char* token = std::strtok(line, " "); token != nullptr; token = std::strtok(nullptr, " ")) {
    if (std::strcmp(token, "infinite") == 0) infinite = true;
    if (std::strcmp(token, "ponder") == 0) ponder = true;
  }
  search_limits_clear();
  search_state_reset();
  search_limits.infinite_or_ponder = infinite || ponder;

  searching = true;
  delay_bestmove = infinite || ponder;
  bestmove_pending = false;
  held_move = first_legal_move();
  searching = false;
  bestmove_pending = delay_bestmove.load();
  if (!bestmove_pending) search_release_bestmove();
  debug_log_write("parse_go() after send_best_move()\n\r");
}

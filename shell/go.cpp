#include "shell/go.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"
#include "shell/uci.h"
#include "smp/bestmove.h"
#include "smp/driver.h"
#include "smp/state.h"

SearchLimits search_limits;

// A move gets about 1/mtg of the clock; with no "movestogo" (or more than
// this) the game is taken to need this many more moves.
constexpr int MOVES_TO_GO_MAX = 32;
// Part of the clock that is never planned for, and a fixed reserve on top,
// in seconds: the front end's and the system's delays must not lose on time.
constexpr double CLOCK_SHARE = 0.95;
constexpr double CLOCK_RESERVE = 5.0;
// Pondering gains time on the opponent's clock; the first search after an
// option or game change starts without the ordering history of earlier
// searches. Each earns a quarter more time.
constexpr double EXTRA_TIME_FACTOR = 1.25;

void search_limits_clear() {
  search_limits.infinite_or_ponder = false;
  search_limits.depth_limited = false;
  search_limits.depth_limit = 0;
  search_limits.time_limited = false;
  search_limits.time_normal = 0.0;
  search_limits.time_extended = 0.0;
  search_limits.time_max = 0.0;
}

// ---- parsing ----

GoCommand go_parse_command(char* line) {
  GoCommand c{-1.0, -1.0, -1.0, -1.0, -1.0, -1, -1, -1, false, false};
  char* token = std::strtok(line, " ");  // the word go
  if (token != nullptr) token = std::strtok(nullptr, " ");
  // The next token as an integer; false (with the message) when there is none.
  auto argument = [&](int& value) {
    char* arg = std::strtok(nullptr, " ");
    if (arg == nullptr) {
      print_error("parse_go(): missing argument\n");
      return false;
    }
    value = std::atoi(arg);
    return true;
  };
  for (; token != nullptr; token = std::strtok(nullptr, " ")) {
    int v = 0;
    if (std::strcmp(token, "binc") == 0) {
      if (argument(v)) c.binc = v / 1000.0;
    } else if (std::strcmp(token, "btime") == 0) {
      if (argument(v)) c.btime = v / 1000.0;
    } else if (std::strcmp(token, "depth") == 0) {
      if (argument(v)) c.depth = v;
    } else if (std::strcmp(token, "infinite") == 0) {
      c.infinite = true;
    } else if (std::strcmp(token, "mate") == 0) {
      if (argument(v)) c.mate = v;
    } else if (std::strcmp(token, "movestogo") == 0) {
      if (argument(v)) c.movestogo = v;
    } else if (std::strcmp(token, "movetime") == 0) {
      if (argument(v)) c.movetime = v / 1000.0;
    } else if (std::strcmp(token, "nodes") == 0) {
      argument(v);  // no node limit: the argument is consumed
    } else if (std::strcmp(token, "ponder") == 0) {
      c.ponder = true;
    } else if (std::strcmp(token, "winc") == 0) {
      if (argument(v)) c.winc = v / 1000.0;
    } else if (std::strcmp(token, "wtime") == 0) {
      if (argument(v)) c.wtime = v / 1000.0;
    }
    // "searchmoves" and its moves, and any unknown token: skipped.
  }
  return c;
}

// ---- time allocation ----

TimeBudget go_time_budget(double movetime, double time, double inc, int movestogo, bool ponder, bool changed) {
  TimeBudget b{false, 0.0, 0.0, 0.0, false};
  if (movetime >= 0) {
    // The move must be on the board within the given time: every budget is
    // the time less a margin for unwinding the search and sending the move
    // (the rules that stop early between iterations stay as they are).
    double t = movetime - std::min(MOVETIME_MARGIN, movetime / 2);
    b.time_limited = true;
    b.normal = b.extended = b.max = t;
    return b;
  }
  if (time < 0) return b;
  int mtg = (movestogo <= 0 || movestogo > MOVES_TO_GO_MAX) ? MOVES_TO_GO_MAX : movestogo;
  if (inc < 0) inc = 0;
  double a = std::max(CLOCK_SHARE * time - CLOCK_RESERVE, 0.0);
  double total = a + inc * (mtg - 1);
  double x = total / mtg;
  if (ponder) x *= EXTRA_TIME_FACTOR;
  if (changed) x *= EXTRA_TIME_FACTOR;
  // Near the time control there is no later move to save time for.
  double m = mtg < 7 ? x : std::max(x, total / 6.6);
  b.time_limited = true;
  b.used_clock = true;
  if (mtg == MOVES_TO_GO_MAX) {
    b.normal = std::min(x, a / 24);
    b.extended = std::min(1.5 * x, a / 16);
    b.max = std::min(m, a / 5);
  } else {
    b.normal = std::min(x, a / 4.5);
    b.extended = std::min(1.5 * x, a / 3);
    b.max = std::min(m, a);
  }
  return b;
}

// ---- the command ----

void parse_go(char* line) {
  GoCommand c = go_parse_command(line);

  search_limits_clear();
  search_clear();

  int depth = c.depth;
  if (option_get_int("Search Depth") > 0) depth = option_get_int("Search Depth");
  if (depth >= 0) {
    search_limits.depth_limited = true;
    search_limits.depth_limit = depth;
  } else if (c.mate >= 0) {
    search_limits.depth_limited = true;
    search_limits.depth_limit = 2 * c.mate - 1;
  }

  bool white = root_position.side_to_move == WHITE;
  double time = white ? c.wtime : c.btime;
  double inc = white ? c.winc : c.binc;
  double movetime = c.movetime;
  // The option is in seconds, unlike the keyword.
  if (option_get_int("Search Time") > 0) movetime = option_get_int("Search Time");
  bool ponder = c.ponder || option_get_bool("Ponder");
  TimeBudget b = go_time_budget(movetime, time, inc, c.movestogo, ponder, options_changed);
  if (b.used_clock) options_changed = false;
  search_limits.time_limited = b.time_limited;
  search_limits.time_normal = b.normal;
  search_limits.time_extended = b.extended;
  search_limits.time_max = b.max;
  if (c.infinite || c.ponder) search_limits.infinite_or_ponder = true;

  searching = true;
  delay_bestmove = c.infinite || c.ponder;
  bestmove_pending = false;
  search();
  for (ThreadId t = 0; t < thread_count; t++) search_time_update(t);
  searching = false;
  bestmove_pending = delay_bestmove.load();
  if (!bestmove_pending) send_best_move();
  debug_log_write("parse_go() after send_best_move()\n\r");
}

// ---- the command loop's access to the search ----

void search_state_reset() { search_clear(); }

void search_request_stop() {
  for (ThreadId t = 0; t < thread_count; t++) search_info[t].stop_requested.store(true, std::memory_order_relaxed);
}

void search_set_multipv(int multipv) { multipv_last = std::clamp(multipv, 0, MULTIPV_MAX - 1); }

void search_release_bestmove() { send_best_move(); }

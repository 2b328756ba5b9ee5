#include "shell/go.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/move.h"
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
  search_limits.nodes_limited = false;
  search_limits.node_limit = 0;
  search_limits.searchmoves_count = 0;
}

// ---- parsing ----

namespace {

constexpr const char* GO_SEPARATORS = " \t";

// Every keyword of the go command: the move texts of "searchmoves" run up
// to the next one.
bool is_go_keyword(const char* token) {
  static const char* const KEYWORDS[] = {"binc",  "btime", "depth",       "infinite", "mate", "movestogo",
                                         "movetime", "nodes", "ponder", "searchmoves", "winc", "wtime"};
  for (const char* k : KEYWORDS)
    if (std::strcmp(token, k) == 0) return true;
  return false;
}

// A clock, increment or move time in milliseconds, as seconds; a clock that
// a lagging front end sends slightly negative is an empty one.
double go_seconds(long long ms) { return ms < 0 ? 0.0 : static_cast<double>(ms) / 1000.0; }

// Depths and mate distances below 1 mean the shortest search of that kind.
int go_at_least_one(long long v) { return v < 1 ? 1 : (v > INT_MAX ? INT_MAX : static_cast<int>(v)); }

}  // namespace

GoCommand go_parse_command(char* line) {
  GoCommand c{-1.0, -1.0, -1.0, -1.0, -1.0, -1, -1, -1, false, false, -1, 0, {}};
  char* token = std::strtok(line, GO_SEPARATORS);  // the word go
  if (token != nullptr) token = std::strtok(nullptr, GO_SEPARATORS);
  // The next token as an integer. When there is none the message is printed
  // and the smallest value (0) stands in, so the limit stays a limit.
  auto argument = [&]() -> long long {
    char* arg = std::strtok(nullptr, GO_SEPARATORS);
    if (arg == nullptr) {
      print_error("parse_go(): missing argument\n");
      return 0;
    }
    return text_to_integer(arg);
  };
  while (token != nullptr) {
    if (std::strcmp(token, "binc") == 0) {
      c.binc = go_seconds(argument());
    } else if (std::strcmp(token, "btime") == 0) {
      c.btime = go_seconds(argument());
    } else if (std::strcmp(token, "depth") == 0) {
      c.depth = go_at_least_one(argument());
    } else if (std::strcmp(token, "infinite") == 0) {
      c.infinite = true;
    } else if (std::strcmp(token, "mate") == 0) {
      c.mate = go_at_least_one(argument());
    } else if (std::strcmp(token, "movestogo") == 0) {
      // Any count outside 1 .. 32 is taken as 32 by the time allocation.
      long long v = argument();
      c.movestogo = v < 0 || v > INT_MAX ? 0 : static_cast<int>(v);
    } else if (std::strcmp(token, "movetime") == 0) {
      c.movetime = go_seconds(argument());
    } else if (std::strcmp(token, "nodes") == 0) {
      long long v = argument();
      c.nodes = v < 0 ? 0 : v;
    } else if (std::strcmp(token, "ponder") == 0) {
      c.ponder = true;
    } else if (std::strcmp(token, "searchmoves") == 0) {
      token = std::strtok(nullptr, GO_SEPARATORS);
      for (; token != nullptr && !is_go_keyword(token); token = std::strtok(nullptr, GO_SEPARATORS))
        if (c.searchmoves_count < MOVE_LIST_SIZE) c.searchmoves[c.searchmoves_count++] = token;
      continue;  // token is the next keyword, or the end
    } else if (std::strcmp(token, "winc") == 0) {
      c.winc = go_seconds(argument());
    } else if (std::strcmp(token, "wtime") == 0) {
      c.wtime = go_seconds(argument());
    }
    // Any other token is skipped.
    token = std::strtok(nullptr, GO_SEPARATORS);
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

// The node count is tested by every thread's input poll, so the threads
// poll more often under a small limit: all of them together overshoot it by
// about an eighth at most.
static void go_limit_nodes(uint64_t nodes) {
  search_limits.nodes_limited = true;
  search_limits.node_limit = nodes;
  uint64_t interval = nodes / (8 * static_cast<uint64_t>(thread_count > 0 ? thread_count : 1));
  if (interval < 1) interval = 1;
  if (interval > POLL_INTERVAL) interval = POLL_INTERVAL;
  for (ThreadId t = 0; t < thread_count; t++) {
    search_info[t].poll_interval = static_cast<int>(interval);
    search_info[t].poll_countdown = static_cast<int>(interval);
  }
}

void go_restrict_root_moves(MoveList& list) {
  if (search_limits.searchmoves_count == 0) return;
  MoveList kept;
  kept.count = 0;
  for (int i = 0; i < list.count; i++) {
    bool named = false;
    for (int j = 0; j < search_limits.searchmoves_count && !named; j++)
      named = search_limits.searchmoves[j] == list.moves[i];
    if (!named) continue;
    kept.moves[kept.count] = list.moves[i];
    kept.scores[kept.count] = list.scores[i];
    kept.count++;
  }
  if (kept.count > 0) list = kept;
}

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
    // Mate in n is found by 2n - 1 plies; a distance too large for that is
    // no limit at all.
    search_limits.depth_limited = true;
    long long plies = 2LL * c.mate - 1;
    search_limits.depth_limit = plies > INT_MAX ? INT_MAX : static_cast<int>(plies);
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
  if (c.nodes >= 0) go_limit_nodes(static_cast<uint64_t>(c.nodes));
  // The texts are read as moves of the root; whether they are legal there
  // is decided against the root moves the search generates.
  for (int i = 0; i < c.searchmoves_count; i++)
    search_limits.searchmoves[search_limits.searchmoves_count++] = move_from_text(root_position, c.searchmoves[i]);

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

void search_set_multipv_from_option() { multipv_last = multipv_last_from_option(); }

void search_release_bestmove() { send_best_move(); }

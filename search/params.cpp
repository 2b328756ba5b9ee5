#include "search/params.h"

#include "shell/options.h"
#include "shell/resources.h"
#include "shell/uci.h"

SearchParams search_params[MAX_THREADS];

// Declared ranges of the options read here.
constexpr int FUTILITY_MARGIN_MAX[FUTILITY_DEPTH_MAX + 1] = {0, 300, 500, 600, 700, 800, 900};
// In an ending of minor pieces without queens a move rarely gains as much as
// in the middlegame, so the futility margins are held to these.
constexpr int MINOR_ENDING_MARGIN[FUTILITY_DEPTH_MAX + 1] = {0, 100, 200, 275, 275, 275, 275};
constexpr int MINOR_ENDING_FUTILITY_DEPTH = 5;

int search_option_clamped(const char* name, int low, int high) {
  int v = option_get_int(name);
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

static int pawns_on_board(const Position& pos) { return pos.pawn_count[WHITE] + pos.pawn_count[BLACK]; }

static bool queenless_with_minor(const Position& pos) {
  const int* n = pos.type_count;
  if (n[INDEX_WQ] + n[INDEX_BQ] > 0) return false;
  return n[INDEX_WN] + n[INDEX_BN] + n[INDEX_WB] + n[INDEX_BB] > 0;
}

bool search_style_mixed() {
  const char* style = option_get("Playing Style");
  return thread_count >= 2 && !text_equal_nocase(style, "Tactical") && !text_equal_nocase(style, "Positional");
}

bool search_thread_tactical(ThreadId thread) {
  const char* style = option_get("Playing Style");
  if (text_equal_nocase(style, "Tactical")) return true;
  if (text_equal_nocase(style, "Positional")) return false;
  // Mixed, and any other text: the lower half of the threads is tactical.
  return 2 * thread < thread_count;
}

void search_params_load(const Position& pos, ThreadId thread) {
  SearchParams& p = search_params[thread];

  p.tactical = search_thread_tactical(thread);
  p.mixed_multi = search_style_mixed();

  int percent = p.tactical ? search_option_clamped("Tactical History Value", 50, 100)
                           : search_option_clamped("Positional History Value", 50, 100);
  p.history_threshold = (percent * 16384 + 50) / 100;

  p.history_drop = option_get_bool("History Drop");

  // Fewer pawns leave more open lines where tactics run deep: the pruning
  // rules stay out of the way for longer.
  int tactical_depth = search_option_clamped("Tactical Depth", 0, 64) + (18 - pawns_on_board(pos)) / 3;
  p.tactical_depth = tactical_depth < 2 ? 0 : tactical_depth;

  p.drop_hangers = option_get_bool("Drop Brix's Hangers");
  p.reduce_hangers = option_get_bool("Reduce Brix's Hangers");

  p.wsd = option_get_bool("WSD") && (!p.mixed_multi || !p.tactical);

  p.futility_depth = search_option_clamped("Futility Depth", 0, FUTILITY_DEPTH_MAX);
  static const char* const MARGIN_NAMES[FUTILITY_DEPTH_MAX + 1] = {
      nullptr, "Futility Margin 1", "Futility Margin 2", "Futility Margin 3",
      "Futility Margin 4", "Futility Margin 5", "Futility Margin 6"};
  p.futility_margin[0] = 0;
  for (int d = 1; d <= FUTILITY_DEPTH_MAX; d++)
    p.futility_margin[d] = search_option_clamped(MARGIN_NAMES[d], 0, FUTILITY_MARGIN_MAX[d]);

  if (queenless_with_minor(pos)) {
    for (int d = 1; d <= FUTILITY_DEPTH_MAX; d++)
      if (p.futility_margin[d] > MINOR_ENDING_MARGIN[d]) p.futility_margin[d] = MINOR_ENDING_MARGIN[d];
    if (p.futility_depth < MINOR_ENDING_FUTILITY_DEPTH) p.futility_depth = MINOR_ENDING_FUTILITY_DEPTH;
  }

  p.delta_pruning = option_get_bool("Delta Pruning");
  p.delta_margin = search_option_clamped("Delta Margin", 0, 500);

  p.qs_check_plies = search_option_clamped("Quiescence Check Plies", 0, 2);
  p.qs_check_limit = 1 - p.qs_check_plies;

  // Several lines of an analysis cannot share one root floor.
  p.root_alpha = option_get_bool("Root Alpha") && !(delay_bestmove && option_get_int("MultiPV") > 1);
}

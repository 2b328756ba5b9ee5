#include "shell/resources.h"

#include <climits>

#include "book/book.h"
#include "egbb/egbb.h"
#include "eval/eval.h"
#include "eval/weights.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/uci.h"
#include "smp/threads.h"

int cpu_count = 1;
int thread_count = 1;

// ---- steps of the set-up, in the order engine_init needs them ----

// The table for the integer value of "Hash" (trans_alloc clears it too).
static void trans_setup() { trans_alloc(option_get_int("Hash")); }
// report_lock is a std::mutex, ready from the start of the process; the
// step stays so the order of the set-up reads as it runs.
static void report_lock_setup() {}
// Helper threads 1 .. thread_count - 1 that do not exist yet, parked.
static void helper_threads_create() { search_threads_create(); }

void engine_init() {
  if (engine_initialised) return;
  engine_initialised = true;
  resources_book_reset();
  trans_setup();
  eval_thread_caches_build();
  eval_tables_build();
  options_changed = true;  // the first clock-based go gets the extra time factor
  report_lock_setup();
  quit_threads = false;
  helper_threads_create();
}

int resources_thread_count_for(int requested) {
  if (requested > cpu_count) requested = cpu_count;
  return requested < 1 ? 1 : requested;
}

void resources_bitbases_load() {
  // The option is read unchecked, so keep the byte count inside int range.
  long long cache_bytes = static_cast<long long>(option_get_int("Bitbases Cache Size")) * 1048576LL;
  if (cache_bytes < 0) cache_bytes = 0;
  if (cache_bytes > INT_MAX) cache_bytes = INT_MAX;
  bitbases_loaded = false;
  if (bitbase_load(option_get("Bitbases Path"), static_cast<int>(cache_bytes)) == 1) bitbases_loaded = true;
  send_line(bitbases_loaded ? "EgbbProbe IS Loaded!" : "EgbbProbe NOT Loaded!");
}

void resources_trans_resize() {
  trans_free();
  trans_alloc(option_get_int("Hash"));
}

void resources_trans_clear() { trans_clear(); }

void resources_ordering_reset() { sort_reset_tables(); }

void resources_eval_weights() { eval_options_changed(); }

void resources_book_reset() { book_close(); }

void resources_threads_changed() {
  // Follows the steps of the set-up for the new count; threads that already
  // exist stay, none are ended when the count shrinks.
  eval_thread_caches_build();
  helper_threads_create();
}

void resources_threads_release() { resume_threads(); }

#include "shell/uci.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/movegen.h"
#include "platform/input.h"
#include "platform/process.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/resources.h"

#ifndef TW_AUTHOR
#define TW_AUTHOR "the Tarnwhistle authors"
#endif

std::atomic<bool> engine_initialised{false};
std::atomic<bool> searching{false};
std::atomic<bool> delay_bestmove{false};
std::atomic<bool> bestmove_pending{false};
std::atomic<bool> uci_debug{false};
FILE* debug_log = nullptr;
std::atomic<bool> options_changed{false};
std::atomic<bool> last_best_was_mate{false};
std::atomic<bool> quit_threads{false};
Position root_position;
bool from_startpos = true;
int game_move_count = 0;

// ---- reading ----

// A descriptor that keeps failing (closed, broken) would otherwise make the
// loop print the same message forever; after this many failed reads in a row
// the input counts as ended.
constexpr int READ_ERRORS_BEFORE_END = 10;
static int read_errors_in_a_row = 0;

bool my_file_read_line(FILE* stream, char* buffer) {
  int length = 0;
  bool too_long = false;
  int transient_retries = 0;
  for (;;) {
    int c = std::getc(stream);
    if (c == EOF) {
      if (std::ferror(stream)) {
        int err = errno;
        std::clearerr(stream);
        // A non-blocking descriptor with nothing yet, or an interrupted read:
        // wait for input and go on with the same line.
        if (platform_read_error_is_transient(err) && ++transient_retries < 1000) {
          if (stream == stdin) platform_input_wait(100);
          continue;
        }
        print_error("my_file_read_line(): fgets(): %s\n", std::strerror(err));
        buffer[0] = '\0';  // the part of the line read so far is dropped
        return ++read_errors_in_a_row < READ_ERRORS_BEFORE_END;
      }
      if (length == 0 && !too_long) return false;
      break;  // a last line without a line feed
    }
    if (c == '\n') break;
    if (length < INPUT_BUFFER_SIZE - 1)
      buffer[length++] = static_cast<char>(c);
    else
      too_long = true;
  }
  read_errors_in_a_row = 0;
  // A front end on Windows conventions ends its lines with CR LF; text-mode
  // reading would drop the CR, so do it here.
  if (length > 0 && buffer[length - 1] == '\r') length--;
  buffer[length] = '\0';
  if (too_long)
    print_error("my_file_read_line(): line longer than %d characters, the rest is ignored\n",
                INPUT_BUFFER_SIZE - 1);
  return true;
}

// ---- helpers ----

static bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The command word followed by a blank or a tab: "go" and "position" take
// both alike between their words.
static bool starts_with_word(const char* text, const char* word) {
  size_t n = std::strlen(word);
  return std::strncmp(text, word, n) == 0 && (text[n] == ' ' || text[n] == '\t');
}

static bool is_idle() { return !searching && !bestmove_pending; }

// "id author " and its build-time text: the authors and the build date
// (__DATE__ pads a one-digit day with a blank, which is dropped here).
static std::string author_text() {
  std::string text = TW_AUTHOR ", built ";
  const char* date = __DATE__;
  for (int i = 0; date[i] != '\0'; i++)
    if (!(date[i] == ' ' && date[i + 1] == ' ')) text += date[i];
  return text;
}

// ---- commands ----

static void command_debug(const char* line) {
  static const char* const ON[] = {"debug on", "debug ON", "Debug on", "Debug On", "Debug ON", "DEBUG ON"};
  bool on = false;
  for (const char* spelling : ON) on = on || starts_with(line, spelling);
  if (!on && option_get_bool("Debug")) on = true;
  uci_debug = on;
  // The line that opens the log is its first line.
  if (on && debug_log_open()) debug_log_command(line);
}

static void command_ponderhit() {
  if (searching) {
    search_limits.infinite_or_ponder = false;
    delay_bestmove = false;
  } else if (bestmove_pending) {
    search_release_bestmove();
    debug_log_write("loop_step() after send_best_move() in 'ponderhit' case\n\r");
    bestmove_pending = false;
  }
}

static void command_stop() {
  if (searching) {
    search_request_stop();
    delay_bestmove = false;
  } else if (bestmove_pending) {
    search_release_bestmove();
    debug_log_write("loop_step() after send_best_move() in 'stop' case\n\r");
    bestmove_pending = false;
  }
  last_best_was_mate = false;
}

[[noreturn]] static void command_quit(const char* line) {
  debug_log_close(line);
  quit_threads = true;
  resources_threads_release();
  platform_exit(0);
}

static void command_uci() {
  send_line("id name Tarnwhistle 1.6.51 Qo");
  send_line("id author %s", author_text().c_str());
  option_list();
  send_line("uciok");
  last_best_was_mate = false;
}

// What every setoption does after the option itself is handled.
static void setoption_tail(const char* line) {
  options_changed = true;
  if (option_get_bool("Debug")) {
    uci_debug = true;
    debug_log_open();
  }
  debug_log_command(line);
  search_set_multipv_from_option();
}

// ---- position ----

// The key stack has room for KEY_HISTORY_SIZE keys and the search needs up
// to MAX_HEIGHT more above the root. A game long enough to come near that is
// cut down to the keys a repetition can still match: positions before the
// last capture or pawn move cannot recur, and a half-move clock past
// FIFTY_COUNT_SETUP_MAX is a fifty-move draw whatever its exact value.
static void compact_key_history(Position& pos) {
  if (pos.key_count < KEY_HISTORY_SIZE - 2 * MAX_HEIGHT) return;
  int keep = pos.fifty_count < FIFTY_COUNT_SETUP_MAX ? pos.fifty_count : FIFTY_COUNT_SETUP_MAX;
  if (keep > pos.key_count) keep = pos.key_count;
  std::memmove(pos.key_history, pos.key_history + (pos.key_count - keep), sizeof(HashKey) * keep);
  pos.key_count = keep;
  pos.fifty_count = keep;
}

// A game move is played only when it is a legal move of the position: the
// parser yields MOVE_NONE for text it cannot read, and make-move must never
// see an impossible move. The generator tests are made for the search, which
// never asks them in check (it has its own evasion generator): there they
// would let the king castle out of check or step back along the checking
// line. So castling in check is refused here, and the mover's king is tested
// once more after the move.
static bool play_game_move(Position& pos, Move m) {
  if (!pos.legal_kings || m == MOVE_NONE) return false;
  if (!move_is_pseudo_legal(m, pos) || !move_is_legal(m, pos)) return false;
  // A king is never taken: the move before would have been illegal.
  if (piece_kind[pos.cells[move_to_sq(m)]] == KIND_KING) return false;
  if (move_kind(m) == MOVE_CASTLE && attack_in_check(pos)) return false;
  Colour mover = pos.side_to_move;
  UndoRecord undo;
  board_make_move(pos, m, undo);
  if (attack_is_attacked(pos, board_king_square(pos, mover), mover ^ 1)) {
    board_unmake_move(pos, m, undo);
    return false;
  }
  return true;
}

void uci_position(char* line) {
  for (char* c = line; *c != '\0'; c++)
    if (*c == '\t') *c = ' ';
  char* fen = std::strstr(line, "fen ");
  char* moves = std::strstr(line, "moves ");
  if (fen != nullptr) {
    if (moves != nullptr && moves > line) moves[-1] = '\0';
    board_from_fen(root_position, fen + 4);
    from_startpos = false;
  } else {
    board_from_fen(root_position, START_FEN);
    from_startpos = true;
  }
  game_move_count = 0;
  if (moves == nullptr) return;

  const char* p = moves + 6;
  while (*p == ' ') p++;
  while (*p != '\0') {
    int consumed = 0;
    Move m = move_from_text(root_position, p, &consumed);
    if (!play_game_move(root_position, m)) {
      // The list stops here; the moves before it stay played.
      int n = 0;
      while (p[n] != '\0' && p[n] != ' ' && n < 64) n++;
      print_error("uci_position(): illegal move \"%.*s\"\n", n, p);
      return;
    }
    game_move_count++;
    compact_key_history(root_position);
    p += consumed;
    while (*p == ' ') p++;
  }
}

// ---- setoption ----

bool uci_setoption(char* line) {
  char* name = std::strstr(line, "name ");
  char* value = std::strstr(line, "value ");
  if (name == nullptr || value == nullptr || name >= value) return false;
  value[-1] = '\0';
  char* name_text = name + 5 <= value - 1 ? name + 5 : value - 1;
  char* value_text = value + 6;
  // A front end may leave a blank or a tab after the value ("value true "):
  // it is not part of it.
  for (size_t n = std::strlen(value_text); n > 0 && (value_text[n - 1] == ' ' || value_text[n - 1] == '\t'); n--)
    value_text[n - 1] = '\0';

  option_set(name_text, value_text);
  const OptionEntry* row = option_find(name_text);
  auto is = [row](const char* option) { return row != nullptr && row == option_find(option); };

  if (is("Bitbases Path") || is("Bitbases Cache Size")) resources_bitbases_load();
  if (engine_initialised && is("Hash") && option_get_int("Hash") >= 16) resources_trans_resize();
  if (is("OwnBook") || is("BookFile") || is("Max Book Moves")) resources_book_reset();
  resources_eval_weights();
  resources_ordering_reset();
  if (is("Number of Threads")) {
    thread_count = resources_thread_count_for(option_get_int("Number of Threads"));
    resources_threads_changed();
  }
  last_best_was_mate = false;
  return true;
}

// ---- ucinewgame ----

void uci_newgame() {
  resources_trans_clear();
  resources_ordering_reset();
  options_changed = true;
  last_best_was_mate = false;
}

// ---- the loop ----

void loop_execute(char* line) {
  if (starts_with(line, "debug ") || starts_with(line, "Debug ") || starts_with(line, "DEBUG ")) {
    command_debug(line);
  } else if (starts_with_word(line, "go")) {
    if (is_idle()) {
      engine_init();
      parse_go(line);
    }
  } else if (std::strcmp(line, "isready") == 0) {
    if (is_idle()) engine_init();
    last_best_was_mate = false;
    send_line("readyok");
  } else if (std::strcmp(line, "ponderhit") == 0) {
    command_ponderhit();
  } else if (starts_with_word(line, "position")) {
    if (is_idle()) {
      engine_init();
      uci_position(line);
    }
  } else if (std::strcmp(line, "quit") == 0) {
    command_quit(line);
  } else if (starts_with(line, "setoption ")) {
    if (is_idle()) {
      std::string whole(line);  // uci_setoption cuts the line; the log wants all of it
      if (uci_setoption(line)) setoption_tail(whole.c_str());
    }
  } else if (std::strcmp(line, "stop") == 0) {
    command_stop();
  } else if (std::strcmp(line, "uci") == 0) {
    command_uci();
  } else if (std::strcmp(line, "ucinewgame") == 0) {
    if (is_idle() && engine_initialised) uci_newgame();
  }
}

void loop_step() {
  char line[INPUT_BUFFER_SIZE];
  if (!my_file_read_line(stdin, line)) platform_exit(0);
  loop_execute(line);
}

/*
 * Settings live as text in one table, and every access by name goes through option_find, a linear
 * search that takes the first match. option_init_defaults must run before the readers, since until
 * then the value column is null and reads as empty text. After that option_set replaces a row's
 * heap copy, and the typed readers convert the text afresh on each call, so a change shows at the
 * next read. The text helpers at the bottom of that chain work on plain strings and do not touch
 * the table.
 */
#include "shell/options.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/output.h"

// A new row needs OPTION_COUNT raised with it, or the initializer no longer fits the array. The
// loops here stop at the null name, not at the count, so that row has to stay last. Names must
// differ by more than letter case, because a second match would never be reached.
OptionEntry option_table[OPTION_COUNT + 1] = {
    {"Hash", true, "64", "spin", "min 16 max 4096", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 40", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"Number of Threads", true, "1", "spin", "min 1 max 16", nullptr},
    {"Threads Per Depth", true, "1", "spin", "min 1 max 16", nullptr},
    {"Root Alpha", true, "false", "check", "", nullptr},
    {"OwnBook", true, "false", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"Max Book Moves", true, "30", "spin", "min 0 max 40", nullptr},
    {"Bitbases Path", true, "c:/egbb/", "string", "", nullptr},
    {"Bitbases Cache Size", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Playing Style", true, "Tactical", "combo", "var Tactical var Positional var Mixed", nullptr},
    {"Tactical History Value", true, "80", "spin", "min 50 max 100", nullptr},
    {"Positional History Value", true, "75", "spin", "min 50 max 100", nullptr},
    {"History Drop", true, "true", "check", "", nullptr},
    {"Tactical Depth", true, "14", "spin", "min 0 max 64", nullptr},
    {"Drop Brix's Hangers", true, "false", "check", "", nullptr},
    {"Reduce Brix's Hangers", true, "true", "check", "", nullptr},
    {"WSD", true, "false", "check", "", nullptr},
    {"King Attack", true, "100", "spin", "min 0 max 200", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 200", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 200", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Square Tables", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 200", nullptr},
    {"Material", true, "100", "spin", "min 0 max 200", nullptr},
    {"Exchange Bonus", true, "15", "spin", "min 0 max 50", nullptr},
    {"Bishop Pair Opening", true, "50", "spin", "min 0 max 100", nullptr},
    {"Bishop Pair Endgame", true, "70", "spin", "min 0 max 100", nullptr},
    {"King Centre Endgame", true, "5", "spin", "min 0 max 15", nullptr},
    {"King Escape Endgame", true, "2", "spin", "min 0 max 15", nullptr},
    {"Pawn Holes", true, "false", "check", "", nullptr},
    {"Debug", true, "false", "check", "", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600000", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 30", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Futility Depth", true, "5", "spin", "min 0 max 6", nullptr},
    {"Futility Margin 1", true, "105", "spin", "min 0 max 300", nullptr},
    {"Futility Margin 2", true, "215", "spin", "min 0 max 500", nullptr},
    {"Futility Margin 3", true, "300", "spin", "min 0 max 600", nullptr},
    {"Futility Margin 4", true, "300", "spin", "min 0 max 700", nullptr},
    {"Futility Margin 5", true, "300", "spin", "min 0 max 800", nullptr},
    {"Futility Margin 6", true, "300", "spin", "min 0 max 900", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Neither text may be null. A shorter text fails at its terminating zero: "Hash" against "Hash2"
// compares 0 with '2' at the fifth step.
bool text_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    // The cast matters because tolower is undefined for negative char values other than EOF, which
    // bytes above 127 can be.
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Going through option_set gives each row its own heap copy, so the literal in default_value is
// never passed to free. A repeated call puts all rows back to their defaults.
void option_init_defaults() {
  for (OptionEntry* row = option_table; row->name != nullptr; row++) option_set(row->name, row->default_value);
}

OptionEntry* option_find(const char* name) {
  if (name == nullptr) return nullptr;
  for (OptionEntry* row = option_table; row->name != nullptr; row++)
    if (text_equal_nocase(row->name, name)) return row;
  return nullptr;
}

bool option_set(const char* name, const char* value) {
  OptionEntry* row = option_find(name);
  if (row == nullptr) return false;
  if (value == nullptr) value = "";
  // One more byte for the terminating zero, which the memcpy below carries along.
  size_t size = std::strlen(value) + 1;
  char* copy = static_cast<char*>(my_malloc(size));
  // Without memory the old value stays: better a stale setting than none.
  if (copy == nullptr) return false;
  std::memcpy(copy, value, size);
  // Freed only after the copy is made, so value may point into the row's own current text. The
  // first set of a row frees a null pointer, which does nothing.
  std::free(row->value);
  row->value = copy;
  return true;
}

// The returned text belongs to the table and stays valid only until the next successful option_set
// of the same row; a caller that keeps it longer needs its own copy.
const char* option_get(const char* name) {
  OptionEntry* row = option_find(name);
  if (row == nullptr) {
    print_error("option_get(): unknown option \"%s\"\n", name != nullptr ? name : "");
    return "";
  }
  return row->value != nullptr ? row->value : "";
}

long long text_to_integer(const char* text) { return std::strtoll(text, nullptr, 10); }  // saturates

// Clamps in a second step because strtoll saturates at the wider long long range: "3000000000"
// fits there and becomes 2147483647 here, while "12abc" gives 12.
int text_to_int(const char* text) {
  long long v = text_to_integer(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// An unknown or still unset option yields 0, as does text without leading digits such as "true".
int option_get_int(const char* name) { return text_to_int(option_get(name)); }

bool option_get_bool(const char* name) {
  const char* v = option_get(name);
  return text_equal_nocase(v, "true") || text_equal_nocase(v, "yes") || text_equal_nocase(v, "1");
}

void option_list() {
  for (const OptionEntry* row = option_table; row->name != nullptr; row++) {
    if (!row->declared) continue;
    const char* value = row->value != nullptr ? row->value : "";
    // Rows without extra text take the shorter format so that the line does not end in a blank;
    // with its initial value Ponder gives "option name Ponder type check default false".
    if (row->extra != nullptr && row->extra[0] != '\0')
      send_line("option name %s type %s default %s %s", row->name, row->type, value, row->extra);
    else
      send_line("option name %s type %s default %s", row->name, row->type, value);
  }
}

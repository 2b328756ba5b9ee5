// The option table: every tunable setting of the engine is a named UCI
// option in one static table of 45 rows, in the order the uci command lists
// them. Values are stored as text and converted by the reader at each use, so
// a setoption never needs to know who reads the option; no type, range or
// combo check is made when a value is set (readers clamp where they must).
#pragma once

constexpr int OPTION_COUNT = 45;

struct OptionEntry {
  const char* name;           // as shown to the front end; nullptr ends the table
  bool declared;              // listed by uci
  const char* default_value;
  const char* type;           // "spin", "check", "string" or "combo"
  const char* extra;          // "min A max B", "var X var Y ...", or ""
  char* value;                // current value, a heap copy owned by the table
};

// The 45 rows followed by the terminating row.
extern OptionEntry option_table[OPTION_COUNT + 1];

void option_init_defaults();
// Case-insensitive lookup of the whole name; nullptr when no row matches.
OptionEntry* option_find(const char* name);
// Stores a copy of value; false (nothing changed) for an unknown name.
bool option_set(const char* name, const char* value);
// The current value; for an unknown name a message on the error stream and
// the empty text (never nullptr).
const char* option_get(const char* name);
int option_get_int(const char* name);
// True exactly for "true", "yes" and "1", in any letter case.
bool option_get_bool(const char* name);
// One "option name ..." line per declared row, in table order.
void option_list();

// An integer read like atoi (blanks, sign, digits up to the first other
// character, 0 when there are none), but a number beyond the range
// saturates instead of being undefined.
long long text_to_integer(const char* text);
int text_to_int(const char* text);

// Equality of two texts ignoring letter case (C locale).
bool text_equal_nocase(const char* a, const char* b);

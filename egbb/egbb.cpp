#include "egbb/egbb.h"

std::atomic<bool> bitbases_loaded{false};

// The library loader joins with the bitbase probing; until then no library
// is ever found and the engine runs without bitbases.
int egbb_load(const char* path, int cache_bytes) {
  (void)path;
  (void)cache_bytes;
  return 0;
}

// Without the library nothing is ever found.
bool bitbase_probe_position(const Position& pos, int& value) {
  (void)pos;
  value = 0;
  return false;
}

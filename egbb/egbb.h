// Endgame bitbases through the external library egbbdll. The engine runs
// without them when the library is absent; the search probes positions of up
// to five men only while bitbases_loaded is set.
#pragma once

#include <atomic>

extern std::atomic<bool> bitbases_loaded;

// Loads the library from path (the directory, ending in a separator) with a
// cache of cache_bytes. Returns 1 when the library and both entry points were
// found, 0 otherwise.
int egbb_load(const char* path, int cache_bytes);

struct Position;
// Probes the bitbases for pos (at most five men). Returns true and sets value
// (side to move's view, 0 = draw) when the position was found; false when the
// bitbases are not loaded or do not hold it.
bool bitbase_probe_position(const Position& pos, int& value);

// The UCI command loop. loop_step reads one line from standard input and
// carries out the command on it; start-up calls it forever, and during a
// search the input poll calls it so that stop, ponderhit, isready, quit and
// debug are served while the engine thinks. Commands that would change the
// position, the options or start a search are obeyed only when idle (no
// search running and no finished search holding back its bestmove).
#pragma once

#include <atomic>
#include <cstdio>

#include "board/position.h"

// Command-loop state. Flags that search threads read are atomics.
extern std::atomic<bool> engine_initialised;
extern std::atomic<bool> searching;
extern std::atomic<bool> delay_bestmove;
extern std::atomic<bool> bestmove_pending;
extern std::atomic<bool> uci_debug;
extern FILE* debug_log;
extern std::atomic<bool> options_changed;
extern std::atomic<bool> last_best_was_mate;
extern std::atomic<bool> quit_threads;
extern Position root_position;
extern bool from_startpos;
extern int game_move_count;

constexpr int INPUT_BUFFER_SIZE = 65536;

bool my_file_read_line(FILE* stream, char* buffer);
void loop_step();
void uci_position(char* line);
void uci_setoption(char* line);
void uci_newgame();

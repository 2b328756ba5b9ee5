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
// The open debug log, or none; read and written only under the log's lock
// (the debug_log_* functions of shell/output.h).
extern FILE* debug_log;
extern std::atomic<bool> options_changed;
extern std::atomic<bool> last_best_was_mate;
extern std::atomic<bool> quit_threads;
extern Position root_position;
extern bool from_startpos;
extern int game_move_count;

constexpr int INPUT_BUFFER_SIZE = 65536;

// Reads one line into buffer (INPUT_BUFFER_SIZE bytes), without its line
// feed (and a carriage return before it); a longer line keeps its first
// INPUT_BUFFER_SIZE - 1 characters and the rest is dropped. False only at the
// end of input.
bool my_file_read_line(FILE* stream, char* buffer);
// Reads a line from standard input and carries it out; ends the process at
// the end of input and on quit.
void loop_step();
// Carries out one command line (the dispatch of loop_step); the line may be
// modified in place.
void loop_execute(char* line);
// position [startpos | fen FEN] [moves M1 M2 ...]: sets root_position. Blanks
// and tabs alike separate the words. The move list stops at the first move
// that does not decode or is not legal.
void uci_position(char* line);
// setoption name NAME value VALUE: false (nothing done) without both parts.
// Blanks and tabs at the end of the value are not part of it.
bool uci_setoption(char* line);
void uci_newgame();

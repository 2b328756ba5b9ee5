// The engine's three output channels and its checked allocation.
//   send_line       - one UCI protocol line on standard output (a line feed is
//                     appended); each line is one write, so lines of different
//                     search threads never interleave. When standard output
//                     is gone (the front end closed its end), the process
//                     ends as it does at the end of input: nobody is left to
//                     read a bestmove.
//   print_error     - a diagnostic on the error stream, "function(): text\n";
//                     processing goes on.
//   debug_log_write - the debug log "vask.log", only while debugging is on.
//
// The debug log is written by every search thread while the command loop,
// which runs inside thread 0's input poll during a search, may switch
// debugging on or off, open the log or, at quit, close it. One lock orders
// all of it, so no thread ever writes through a log that is being opened or
// closed; with debugging off a write costs one atomic load and no lock.
#pragma once

#include <cstddef>

void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* my_malloc(size_t size);

// Opens "vask.log" in the working directory for appending unless it is open
// already; true only when this call opened it. Only a regular file (or a new
// one) is opened.
bool debug_log_open();
// Writes a command line as "%s\n\r" while the log is open, whether or not
// debugging is on (setoption and quit log their lines either way).
void debug_log_command(const char* line);
// quit: the closing lines (a note when debugging is off, the command line,
// "EXIT_SUCCESS"), then the log is closed. Nothing when no log is open.
void debug_log_close(const char* quit_line);

// The engine's three output channels and its checked allocation.
//   send_line       - one UCI protocol line on standard output (a line feed is
//                     appended); each line is one write, so lines of different
//                     search threads never interleave.
//   print_error     - a diagnostic on the error stream, "function(): text\n";
//                     processing goes on.
//   debug_log_write - the debug log "vask.log", only while debugging is on.
#pragma once

#include <cstddef>

void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* my_malloc(size_t size);

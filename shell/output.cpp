/*
 * Each protocol line is formatted in a local buffer and then written under output_lock, while
 * everything that touches the debug log holds debug_log_lock. The log functions treat a null
 * debug_log as closed, so they can be called in any state. Diagnostics go straight to stderr and
 * take neither lock.
 */
#include "shell/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file.h"
#include "platform/output.h"
#include "platform/process.h"
#include "shell/uci.h"

// Lines of several threads go out whole and in one piece each, even when a
// write has to be repeated.
static std::mutex output_lock;
// Guards debug_log and every write through it.
static std::mutex debug_log_lock;

void send_line(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // The size is one short of the buffer to keep a byte for the line feed. A text of 5000
  // characters is cut to 4094, the line feed lands at index 4094 and 4095 bytes go out.
  int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof buffer) - 2) n = sizeof buffer - 2;
  buffer[n] = '\n';
  std::lock_guard<std::mutex> lock(output_lock);
  if (!platform_write_output(buffer, static_cast<size_t>(n) + 1)) platform_exit(0);
}

void print_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void debug_log_write(const char* format, ...) {
  // Tested before the lock, so a thread already past this point may still log one entry after
  // debugging is switched off.
  if (!uci_debug.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(debug_log_lock);
  if (debug_log == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(debug_log, format, args);
  va_end(args);
  std::fflush(debug_log);
}

bool debug_log_open() {
  std::lock_guard<std::mutex> lock(debug_log_lock);
  // False covers both a log that is already open and, below, a failed opening.
  if (debug_log != nullptr) return false;
  debug_log = platform_append_regular_file("vask.log");
  return debug_log != nullptr;
}

void debug_log_command(const char* line) {
  std::lock_guard<std::mutex> lock(debug_log_lock);
  if (debug_log == nullptr) return;
  std::fprintf(debug_log, "%s\n\r", line);
  std::fflush(debug_log);
}

void debug_log_close(const char* quit_line) {
  std::lock_guard<std::mutex> lock(debug_log_lock);
  if (debug_log == nullptr) return;
  if (!uci_debug.load(std::memory_order_relaxed)) std::fprintf(debug_log, "info - UCI_debug is false.\n\r");
  std::fprintf(debug_log, "%s\n\r", quit_line);
  std::fprintf(debug_log, "EXIT_SUCCESS\n\r");
  std::fclose(debug_log);
  // Back to null so that later writes return early and debug_log_open can open the log again.
  debug_log = nullptr;
}

// Failure is reported but not fatal, so callers must test for null, as option_set does.
void* my_malloc(size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) print_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
  return p;
}

#include "shell/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/uci.h"

void send_line(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof buffer) - 2) n = sizeof buffer - 2;
  buffer[n] = '\n';
  std::fwrite(buffer, 1, n + 1, stdout);
}

void print_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void debug_log_write(const char* format, ...) {
  if (!uci_debug.load(std::memory_order_relaxed) || debug_log == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(debug_log, format, args);
  va_end(args);
  std::fflush(debug_log);
}

void* my_malloc(size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) print_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
  return p;
}

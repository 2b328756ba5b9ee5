#include "platform/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Unread characters in stdin's stdio buffer. glibc exposes the buffer
// pointers in its public FILE record; other C libraries get no such test,
// which is harmless because the engine makes stdin unbuffered.
static bool stdio_buffer_holds_input() {
#if defined(__GLIBC__)
  return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
  return false;
#endif
}

bool platform_input_waiting() {
  if (stdio_buffer_holds_input()) return true;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int rc;
  do {
    rc = poll(&pfd, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return true;
  if (rc == 0) return false;
  return (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void platform_input_wait(int timeout_ms) {
  if (stdio_buffer_holds_input()) return;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  poll(&pfd, 1, timeout_ms < 0 ? -1 : timeout_ms);
}

bool platform_read_error_is_transient(int error_number) {
  return error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == EINTR;
}

bool platform_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

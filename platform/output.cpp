#include "platform/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool platform_write_output(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking pipe that is full: wait until the reader takes some
      // (or goes, which the next write reports).
      pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

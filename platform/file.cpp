#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// O_NONBLOCK keeps the open of a named pipe from waiting for the other side;
// it is cleared again once the file is known to be a plain file.
static std::FILE* open_regular(const char* path, int flags, const char* mode) {
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

std::FILE* platform_open_regular_file(const char* path) { return open_regular(path, O_RDONLY, "rb"); }

std::FILE* platform_append_regular_file(const char* path) {
  return open_regular(path, O_WRONLY | O_APPEND | O_CREAT, "a");
}

/*
 * Ignores SIGPIPE and ends the process.
 */
#include "platform/process.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

void platform_ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

void platform_exit(int status) {
  // _Exit itself would drop buffered output.
  std::fflush(nullptr);
  std::_Exit(status);
}

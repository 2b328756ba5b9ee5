/*
 * Converts the seconds and nanoseconds of two system clocks into single numbers.
 */
#include "platform/clock.h"

#include <time.h>

uint64_t platform_time_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncates: 2 s and 1999999 ns give 2001.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

double platform_cpu_seconds() {
  timespec ts;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

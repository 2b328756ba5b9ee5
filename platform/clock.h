// Clocks for the search timers: a monotonic wall clock in milliseconds (it
// never jumps when the system time is set, so a budget cannot expire early
// or never) and the processor time of the whole process, which the cpu load
// figure compares with the wall time.
#pragma once

#include <cstdint>

uint64_t platform_time_ms();
// Processor time used by all threads of the process, in seconds.
double platform_cpu_seconds();

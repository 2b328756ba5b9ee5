// Processor count. The engine asks once, at start-up, how many logical
// processors it may run on and caps its thread count there.
#pragma once

// Logical processors this process may run on: the processors of its CPU
// affinity mask (so a container or taskset limit is respected), or the
// processors online when the mask cannot be read. At least 1.
int platform_cpu_count();

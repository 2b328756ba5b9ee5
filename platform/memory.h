// Memory hints for large tables. The transposition table is written in full
// when it is cleared; with ordinary 4 KB pages a table of gigabytes costs a
// million page faults on its first clear, with 2 MB pages a few thousand.
#pragma once

#include <cstddef>

// Alignment that lets the system back a block with large pages.
constexpr size_t PLATFORM_LARGE_PAGE = 2u << 20;

// Asks the system to back [p, p + bytes) with large pages where it can. Only
// a hint: nothing changes when the system does not support it.
void platform_advise_large_pages(void* p, size_t bytes);

/*
 * Shrinks a block to its whole pages before advising the kernel.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void platform_advise_large_pages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  uintptr_t end = start + bytes;
  uintptr_t mask = static_cast<uintptr_t>(page) - 1;
  // With 4096-byte pages, a start of 5000 rounds up to 8192.
  start = (start + mask) & ~mask;  // madvise wants whole pages inside the block
  end &= ~mask;
  // Without a whole page inside, end - start could wrap.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

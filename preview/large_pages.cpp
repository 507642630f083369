#include "preview/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void AdviseLargePages(void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  // The whole pages inside the buffer; madvise takes a page-aligned start.
  const auto size = static_cast<uintptr_t>(page);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + size - 1) / size * size;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) / size * size;
  if (end <= first) return;
  // Advice that is refused changes nothing.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

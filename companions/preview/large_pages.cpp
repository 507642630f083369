#include "companions/preview/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

void AdviseLargePages(void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  // The whole pages inside the buffer: madvise takes a page-aligned start.
  const auto size = static_cast<size_t>(page);
  void* first = start;
  size_t room = bytes;
  if (std::align(size, size, first, room) == nullptr) return;
  // Advice that is refused changes nothing.
  (void)madvise(first, room / size * size, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

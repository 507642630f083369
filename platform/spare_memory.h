#pragma once
// Whether memory is there to spare: a block of the size asked for is taken
// and given back at once. A library that cannot tell a failed allocation
// from damaged input (it only says it failed) is judged by this after the
// fact, and one that would not survive a failed allocation is judged by it
// before it is called.
#include <cstddef>
#include <cstdlib>

inline bool MemoryToSpare(size_t bytes) {
  // Through a volatile pointer, so that the pair is not taken out as unused.
  void* volatile block = std::malloc(bytes);
  const bool taken = block != nullptr;
  std::free(block);
  return taken;
}

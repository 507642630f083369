#pragma once
// Vectors whose new elements are left unset, for the preview's buffers of
// samples, depths and texels, which are filled right after they are made:
// zeroing tens of megabytes first would cost as much again.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "companions/preview/large_pages.h"

// Buffers from this size on are offered large pages.
inline constexpr size_t LargeBufferBytes = size_t{8} << 20;

template <typename T>
struct UnsetAllocator : std::allocator<T> {
  UnsetAllocator() = default;
  template <typename U>
  explicit UnsetAllocator(const UnsetAllocator<U>& /*other*/) noexcept {}
  T* allocate(size_t count) {
    T* start = std::allocator<T>::allocate(count);
    if (count >= LargeBufferBytes / sizeof(T)) AdviseLargePages(start, count * sizeof(T));
    return start;
  }
  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// Storage for the big pixel buffers (the canvas, the image slots, the colour
// grids). Every element starts at zero, as with a plain vector, but nothing
// writes those zeros: a big block comes straight from the kernel, whose pages
// are zero, and a small one from calloc. So the pages of a painting's canvas
// are first touched by the threads that paint its rows, on every core at once,
// instead of by one memset on the thread that made it.
//
// Big blocks are asked for in huge pages where the kernel gives them on
// request (one fault a 2 MB page instead of one a 4 KB page).
//
// The zeros hold for a fresh allocation only: a vector of this kind grown
// again after it shrank (within its capacity) does not zero the regained
// elements. The buffers here are made at their size and never resized.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace tl {

namespace zeroed_detail {
// Both return zeroed memory, or throw std::bad_alloc.
void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;
}  // namespace zeroed_detail

// Gives the whole pages within [p, p + bytes) their memory now, on the calling
// thread, leaving what they hold as it is: the kernel's zeroing of a fresh
// block's pages can then be done by other threads than the one about to
// write them. Advice only (nothing happens where the kernel does not know it).
void prefault(void* p, std::size_t bytes) noexcept;

template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(zeroed_detail::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { zeroed_detail::release(p, n * sizeof(T)); }
  // A vector's new elements are left as allocated (zero), not written again.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace tl

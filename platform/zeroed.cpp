#include "platform/zeroed.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace tl::zeroed_detail {

namespace {

// From here on a block is mapped on its own; below, calloc (which zeroes
// with memset, or not at all when it maps the block itself).
constexpr std::size_t kMapped = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Under AddressSanitizer every block goes through calloc, which it watches
// (an overrun of a mapped block would go unseen).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapBigBlocks = false;
#else
constexpr bool kMapBigBlocks = true;
#endif

}  // namespace

void* allocate(std::size_t bytes) {
  if (!kMapBigBlocks || bytes < kMapped) {
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // One huge page more than needed, then the ends cut off, so that the block
  // starts on a huge-page boundary and every page of it can be a huge one.
  const std::size_t size = mapped_size(bytes);
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  void* region = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(region);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(region, aligned - start);
  if (const std::uintptr_t tail = start + size + kHugePage - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  // Advice only: without transparent huge pages the block is in small pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void release(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (!kMapBigBlocks || bytes < kMapped)
    std::free(p);
  else
    munmap(p, mapped_size(bytes));
}

}  // namespace tl::zeroed_detail

namespace tl {

void prefault(void* p, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1), last = (start + bytes) & ~(page - 1);
  if (p && page > 0 && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace tl

#include "linestrength/extended.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "common/run.hpp"

namespace u3 {

void* allocate_large_block(std::size_t bytes) {
  const std::size_t rounded = (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
  if (rounded < bytes) throw std::bad_alloc();
  void* p = std::aligned_alloc(kLargeBlock, rounded);
  if (p == nullptr) throw std::bad_alloc();
  // Only a hint: where huge pages are not to be had, ordinary pages serve.
  madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void free_large_block(void* p) {
  std::free(p);
}

ExtendedVector reserve_extended(std::int64_t count) {
  // The largest byte count an object may have is PTRDIFF_MAX; beyond it the
  // size is not representable, whatever memory the machine has.
  constexpr std::int64_t max_count = PTRDIFF_MAX / static_cast<std::int64_t>(sizeof(long double));
  if (count < 0 || count > max_count)
    throw FatalError("Attempt to allocate negative amount of memory. Possible integer overflow");
  try {
    ExtendedVector v;
    v.reserve(static_cast<std::size_t>(count));
    return v;
  } catch (const std::bad_alloc&) {
    throw FatalError("Out of memory");
  }
}

ExtendedVector allocate_extended(std::int64_t count) {
  ExtendedVector v = reserve_extended(count);
  v.resize(static_cast<std::size_t>(count), 0.0L);  // within the capacity: no allocation
  return v;
}

}  // namespace u3

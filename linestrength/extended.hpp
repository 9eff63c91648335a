// The extended-precision type in which the line-strength program holds and
// computes every number, and the one place where its vectors are created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace u3 {

// The results of linestrength are defined in the x86 80-bit extended format
// (64-bit significand). Where long double is something else (the double of
// some ABIs, or a 113-bit quad) the program would silently print other bits,
// so it must not build there.
static_assert(std::numeric_limits<long double>::digits == 64,
              "linestrength needs long double to be the 80-bit extended type with a 64-bit significand");

// Blocks of 2 MB and more for LargeBlockAllocator: allocate_large_block
// throws std::bad_alloc when the memory cannot be had.
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 21;
void* allocate_large_block(std::size_t bytes);
void free_large_block(void* p);

// Allocator of the program's vectors. A state of dimension 10⁶ takes 16 MB;
// where the kernel hands out transparent huge pages only on request, first
// touching such a block page by page costs more than the arithmetic done on
// it, so blocks of 2 MB and more are aligned to 2 MB and the huge pages
// asked for. Smaller blocks come from the ordinary allocator.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLargeBlock) return std::allocator<T>().allocate(n);
    return static_cast<T*>(allocate_large_block(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kLargeBlock) std::allocator<T>().deallocate(p, n);
    else free_large_block(p);
  }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const { return true; }
};

using ExtendedVector = std::vector<long double, LargeBlockAllocator<long double>>;

// allocate_extended — creates a vector of count extended zeros.
// reserve_extended  — creates an empty vector with room for count elements,
//                     to be filled by push_back without a reallocation; the
//                     memory is touched only as the elements arrive.
//   count  in: the number of elements wanted.
// Both return the vector and throw FatalError with the message
//   "Attempt to allocate negative amount of memory. Possible integer overflow"
// when count is negative or its size in bytes cannot be represented, and
//   "Out of memory"
// when the allocation itself fails. They print nothing.
ExtendedVector allocate_extended(std::int64_t count);
ExtendedVector reserve_extended(std::int64_t count);

}  // namespace u3

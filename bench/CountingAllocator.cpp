// The counting allocator: the C library's allocation functions replaced by ones that count each
// call and hand it to the C library's own implementation (glibc's __libc_* entry points), so
// the heap itself is glibc's and every block may be freed by either side.

#include "CountingAllocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Not atomic: the benchmarks allocate from one thread at a time, and an allocation in another
// thread would only add to a count that is meant to be zero.
std::uint64_t g_Allocations = 0;

}  // namespace

std::uint64_t NBench::HeapAllocations() {
  return g_Allocations;
}

extern "C" {

void* malloc(std::size_t size) noexcept {
  ++g_Allocations;
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  ++g_Allocations;
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  ++g_Allocations;
  return __libc_realloc(block, size);
}

void free(void* block) noexcept {
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  ++g_Allocations;
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  ++g_Allocations;
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  ++g_Allocations;
  void* taken = __libc_memalign(alignment, size);
  if (taken == nullptr) {
    return ENOMEM;
  }
  *block = taken;
  return 0;
}

}  // extern "C"

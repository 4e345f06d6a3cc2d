// A count of the blocks the process takes from the C heap, for benchmarks that show a road
// allocates nothing. Linked into a program, CountingAllocator.cpp puts itself in place of the
// C library's malloc, calloc, realloc and their aligned forms (glibc lets a program replace
// them), so every block taken through them is counted: the C++ library's operator new, the
// Tcl library's own allocator when it takes more memory, and everything else in the process.
#pragma once

#include <cstdint>

namespace NBench {

// Blocks taken from the heap since the program started (malloc, calloc, aligned allocations,
// and every realloc, which may move a block).
std::uint64_t HeapAllocations();

}  // namespace NBench

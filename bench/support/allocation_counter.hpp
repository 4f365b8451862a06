// Counts the program's allocations through a replaced global operator new. Include it in exactly
// one file of a benchmark program: it defines the program's operator new and delete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_support {

// The program's only globals.
inline std::atomic<std::size_t> g_allocations{0};
inline std::atomic<std::size_t> g_allocated_bytes{0};

struct AllocationCount {
  std::size_t allocations;
  std::size_t bytes;
};

inline AllocationCount allocations_so_far() {
  return {g_allocations.load(std::memory_order_relaxed),
          g_allocated_bytes.load(std::memory_order_relaxed)};
}

inline AllocationCount operator-(AllocationCount after, AllocationCount before) {
  return {after.allocations - before.allocations, after.bytes - before.bytes};
}

}  // namespace bench_support

void* operator new(std::size_t size) {
  bench_support::g_allocations.fetch_add(1, std::memory_order_relaxed);
  bench_support::g_allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// These deletes pair with the operator new above, which takes its memory from malloc; GCC cannot
// see that through inlining and reports a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

// Building the permission catalogue at start-up: its time, and how many allocations it makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "ziru/permission_catalogue.hpp"

namespace {

// Counted by the replaced global operator new below; this program's only globals.
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_allocated_bytes{0};

struct AllocationCount {
  std::size_t allocations;
  std::size_t bytes;
};

AllocationCount allocations_so_far() {
  return {g_allocations.load(std::memory_order_relaxed),
          g_allocated_bytes.load(std::memory_order_relaxed)};
}

void BM_BuildPermissionCatalogue(benchmark::State& state) {
  AllocationCount per_build{};
  for (auto _ : state) {
    const AllocationCount before = allocations_so_far();
    auto catalogue = ziru::build_permission_catalogue();
    const AllocationCount after = allocations_so_far();
    benchmark::DoNotOptimize(catalogue);
    per_build = {after.allocations - before.allocations, after.bytes - before.bytes};
    // Tearing it down is not part of start-up.
    state.PauseTiming();
    { auto discard = std::move(catalogue); }
    state.ResumeTiming();
  }
  state.counters["allocs/build"] = static_cast<double>(per_build.allocations);
  state.counters["bytes/build"] = static_cast<double>(per_build.bytes);
}
BENCHMARK(BM_BuildPermissionCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// These deletes pair with the operator new above, which takes its memory from malloc; GCC cannot
// see that through inlining and reports a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#pragma GCC diagnostic pop

BENCHMARK_MAIN();

// Building the permission catalogue at start-up: its time, and how many allocations it makes.
#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"

#include <cstddef>

#include "ziru/permission_catalogue.hpp"

namespace {

using bench_support::allocations_so_far;
using bench_support::AllocationCount;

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

BENCHMARK_MAIN();

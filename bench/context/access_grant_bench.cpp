// Building the access table at start-up (time, allocations), and what one page call's check costs.
#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"

#include <cstddef>
#include <string>

#include "shell/authority.hpp"
#include "ziru/access_grant.hpp"

namespace {

using bench_support::allocations_so_far;
using bench_support::AllocationCount;

void BM_BuildAccessTable(benchmark::State& state) {
  AllocationCount per_build{};
  for (auto _ : state) {
    const AllocationCount before = allocations_so_far();
    auto table = ziru::build_access_table("ziru.example");
    const AllocationCount after = allocations_so_far();
    if (!table.ok()) state.SkipWithError(table.error().message.c_str());
    benchmark::DoNotOptimize(table);
    per_build = {after.allocations - before.allocations, after.bytes - before.bytes};
    // Tearing it down is not part of start-up.
    state.PauseTiming();
    { auto discard = std::move(table); }
    state.ResumeTiming();
  }
  state.counters["allocs/build"] = static_cast<double>(per_build.allocations);
  state.counters["bytes/build"] = static_cast<double>(per_build.bytes);
}
BENCHMARK(BM_BuildAccessTable)->Unit(benchmark::kMicrosecond);

// One page call's check: the service's page (a remote match), local content, and a refusal.
void BM_Check(benchmark::State& state, const char* key, const char* url) {
  auto table = ziru::build_access_table("ziru.example");
  if (!table.ok()) {
    state.SkipWithError(table.error().message.c_str());
    return;
  }
  const shell::PermissionAuthority authority({}, std::move(table).value());
  const shell::CommandOrigin origin{"ziru-3", "ziru-3", url, url};
  AllocationCount per_check{};
  for (auto _ : state) {
    const AllocationCount before = allocations_so_far();
    auto result = authority.check(key, origin);
    const AllocationCount after = allocations_so_far();
    benchmark::DoNotOptimize(result);
    per_check = {after.allocations - before.allocations, after.bytes - before.bytes};
  }
  state.counters["allocs/check"] = static_cast<double>(per_check.allocations);
}
BENCHMARK_CAPTURE(BM_Check, subdomain_page, "@notification/notify",
                  "https://chat.ziru.example/room/42?tab=1");
BENCHMARK_CAPTURE(BM_Check, local_content, "@window/is_focused", "app://localhost/index.html");
BENCHMARK_CAPTURE(BM_Check, refused, "@window/set_size", "https://ziru.example/");

}  // namespace

BENCHMARK_MAIN();

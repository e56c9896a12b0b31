// The W1 limiter alone, on a loud decaying tone that keeps it reducing gain.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/FlushToZero.h"
#include "instrument/Limiter.h"
#include "tests/support/AllocationCounter.h"

namespace {

// The library may call this function several times while it settles on an iteration count, and
// each call builds and fills everything anew.
void limitBlockOfLookahead(benchmark::State& state) {
    mpc::FlushToZeroScope flushToZero;
    tundrix::Limiter limiter;
    tundrix::setLimiterParameters(limiter, -6.0f, -1.0f, 120.0f, 44100.0);
    float input[tundrix::kLookahead];
    float output[tundrix::kLookahead];
    for (int n = 0; n < tundrix::kLookahead; ++n) {
        // The envelope starts at 1.8 and falls by a factor of e every 100 samples.
        input[n] = 1.8f * std::sin(0.05f * static_cast<float>(n)) * std::exp(-0.01f * static_cast<float>(n));
    }
    // Read after the setup, so only the loop's own allocations can change it.
    const uint64_t allocationsBefore = allocation::count.load();
    for (auto _ : state) {
        // The limiter is built outside the loop, so the state it keeps carries over from pass to
        // pass.
        tundrix::limitBlock(limiter, input, input, output, output, tundrix::kLookahead);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
    if (allocation::count.load() != allocationsBefore) state.SkipWithError("the timed loop allocated");
    state.SetItemsProcessed(state.iterations() * tundrix::kLookahead);
}

}  // namespace

BENCHMARK(limitBlockOfLookahead);

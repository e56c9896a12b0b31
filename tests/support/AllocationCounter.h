#pragma once
// Counts the program's heap allocations (it replaces the global operator
// new), so that benchmarks and tests can prove a stretch of code allocates
// nothing, and keeps the most bytes held at once, so that they can bound
// what a stretch of code needs.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace allocation {

extern std::atomic<uint64_t> count;

// Bytes held through operator new now, and the most held since the last reset.
size_t liveBytes();
size_t peakBytes();
void resetPeak();

}  // namespace allocation

#pragma once
// Counts the program's heap allocations, so that a benchmark can refuse a
// timed loop that allocates.

#include <atomic>
#include <cstdint>

namespace bench {

extern std::atomic<uint64_t> allocationCount;

}  // namespace bench

#pragma once
// Counts the program's heap allocations (it replaces the global operator
// new), so that benchmarks and tests can prove a stretch of code allocates
// nothing.

#include <atomic>
#include <cstdint>

namespace allocation {

extern std::atomic<uint64_t> count;

}  // namespace allocation

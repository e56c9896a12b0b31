/*
 * Mixes a stepped counter into 64-bit numbers and maps one draw onto a logarithmic scale.
 */
#include "tools/compare/Random.h"

#include <cmath>

namespace compare {

uint64_t Random::next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int32_t Random::logBetween1(int32_t high) {
    // A unit of 0.5 with high 4096 gives the root of 4097, so 64.
    const int32_t value = static_cast<int32_t>(std::exp(unit() * std::log(static_cast<double>(high) + 1.0)));
    return value < 1 ? 1 : (value > high ? high : value);
}

}  // namespace compare

#pragma once
// The sessions' random stream: splitmix64, the same on every machine and in
// every build, unlike the standard library's distributions.

#include <cstdint>

namespace compare {

class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next();
    // 0 .. n-1
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int32_t between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(below(static_cast<uint32_t>(high - low + 1)));
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    // Spread evenly over the octaves from 1 to high.
    int32_t logBetween1(int32_t high);

private:
    uint64_t state;
};

}  // namespace compare

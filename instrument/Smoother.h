#pragma once

#include <cmath>
#include <cstring>

namespace tundrix {

// A one-pole parameter smoother.
struct Smoother {
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 1.0f;  // fraction of the distance covered per sample
};

// Closer than this, the smoother lands on its target.
constexpr float kSmootherSnap = 0.000001f;

inline void advance(Smoother& smoother) {
    smoother.current += smoother.coeff * (smoother.target - smoother.current);
    if (std::fabs(smoother.target - smoother.current) < kSmootherSnap) smoother.current = smoother.target;
}

// An advance that leaves every bit of current as it was would do so again,
// so from then on the smoother is left alone until its target changes.
inline void advanceUnlessResting(Smoother& smoother, bool& resting) {
    if (resting) return;
    const float before = smoother.current;
    advance(smoother);
    resting = std::memcmp(&before, &smoother.current, sizeof before) == 0;
}

// Starts at the target without a glide.
inline void settle(Smoother& smoother, float value) {
    smoother.current = value;
    smoother.target = value;
}

}  // namespace tundrix

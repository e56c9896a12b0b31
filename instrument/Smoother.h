#pragma once

#include <cmath>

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

// Starts at the target without a glide.
inline void settle(Smoother& smoother, float value) {
    smoother.current = value;
    smoother.target = value;
}

}  // namespace tundrix

#pragma once

namespace tundrix {

// A one-pole parameter smoother.
struct Smoother {
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 1.0f;  // fraction of the distance covered per sample
};

}  // namespace tundrix

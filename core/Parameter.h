#pragma once
// A declared control: how its normalised value (what the host and the cell
// hold, 0..1) maps to its plain value (in its unit) and back.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mpc {

enum class ParameterKind : int32_t { Float = 0, Int = 1, Bool = 2, Choice = 3 };

struct Parameter {
    ParameterKind kind = ParameterKind::Float;
    std::string id;
    std::string name;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    bool log = false;
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;
    // One or two sentences for a host to show beside the control.
    std::string description;

    float toPlain(float normalized) const;
    float toNormalized(float plain) const;
    std::string defaultText(float plain) const;
};

// Clamps into [0, 1]; a NaN passes through unchanged, so callers check first.
inline float clampUnit(float value) {
    if (value > 1.0f) return 1.0f;
    if (value < 0.0f) return 0.0f;
    return value;
}

// Whether a plain value is the one a state chunk holds as reference, within
// the chunk's tolerance of a ten-thousandth of the reference's size plus one:
// what a host's float rounding moves stays the same value.
inline bool plainValuesAgree(float reference, float value) {
    return std::fabs(value - reference) <= (std::fabs(reference) + 1.0f) * 0.0001f;
}

}  // namespace mpc

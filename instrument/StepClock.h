#pragma once
// The step clock's arithmetic: where a position lies in the sixteenth-note
// grid with swing, and which steps of a pattern have a hit.

#include <cmath>
#include <cstdint>

namespace tundrix {

constexpr double kMinClockTempo = 20.0;
constexpr double kMaxClockTempo = 400.0;

enum Pattern : int32_t {
    kFourFloor = 0,
    kOffbeat = 1,
    kHalfTime = 2,
    kEighths = 3,
    kCustom16 = 4,
};

// The step a clock position lies in.
struct StepLocation {
    int64_t step;
    double sixteenths;  // the position in sixteenths, nudged onto a boundary just ahead
    double stepStart;   // where the step starts, in sixteenths
};

double limitClockTempo(double tempo);

constexpr double kBoundaryNudge = 0.00000001;  // in sixteenths
// Pairs of sixteenths whose step numbers 2 pair and 2 pair + 1 fit int64
// without reaching its lowest value, which stands for no step.
constexpr double kPairLimit = 4611686018427387904.0;  // 2^62

// floor, through a 32-bit conversion where the value allows one: both are
// exact there, and the conversion is an instruction where floor is a call.
inline double floorOf(double x) {
    if (x > -2147483648.0 && x < 2147483647.0) {
        const double whole = static_cast<double>(static_cast<int32_t>(x));
        return whole > x ? whole - 1.0 : whole;
    }
    return std::floor(x);
}

// False when the position is not a number or its step does not fit a 64-bit
// step number; out is then left alone. Inline: the clock runs it per sample.
inline bool locateStep(double clockPosition, float swingPercent, StepLocation& out) {
    const double t = clockPosition * 4.0 + kBoundaryNudge;
    const double pair = floorOf(t / 2.0);
    if (!(pair > -kPairLimit && pair < kPairLimit)) return false;
    const double within = t - 2.0 * pair;
    const double swingOffset = static_cast<double>(swingPercent + swingPercent) * 0.01;
    const int64_t evenStep = 2 * static_cast<int64_t>(pair);
    const bool odd = within >= swingOffset;
    out.step = odd ? evenStep + 1 : evenStep;
    out.sixteenths = t;
    out.stepStart = odd ? 2.0 * pair + swingOffset : 2.0 * pair;
    return true;
}

bool stepFits(double clockPosition);

// customStepOn is the toggle of this step's slot in "Custom 16".
bool patternHit(int32_t pattern, int64_t step, bool customStepOn);

// The toggle slot 0..15 of a step, negative steps continuing the cycle.
int32_t customStepSlot(int64_t step);

// Quarter notes the clock advances per sample.
double clockIncrement(double tempo, double sampleRate);

}  // namespace tundrix

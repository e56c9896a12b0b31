// The step clock's arithmetic, all in double precision.

#include "instrument/StepClock.h"

#include <cmath>

namespace tundrix {

namespace {

constexpr double kBoundaryNudge = 0.00000001;  // in sixteenths
// Pairs of sixteenths whose step numbers 2 pair and 2 pair + 1 fit int64
// without reaching its lowest value, which stands for no step.
constexpr double kPairLimit = 4611686018427387904.0;  // 2^62

uint64_t lowBits(int64_t step) {
    return static_cast<uint64_t>(step);
}

// floor, through a 32-bit conversion where the value allows one: both are
// exact there, and the conversion is an instruction where floor is a call.
double floorOf(double x) {
    if (x > -2147483648.0 && x < 2147483647.0) {
        const double whole = static_cast<double>(static_cast<int32_t>(x));
        return whole > x ? whole - 1.0 : whole;
    }
    return std::floor(x);
}

}  // namespace

double limitClockTempo(double tempo) {
    if (tempo > kMaxClockTempo) return kMaxClockTempo;
    if (!(tempo >= kMinClockTempo)) return kMinClockTempo;  // also a tempo that is not a number
    return tempo;
}

bool locateStep(double clockPosition, float swingPercent, StepLocation& out) {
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

bool stepFits(double clockPosition) {
    StepLocation unused;
    return locateStep(clockPosition, 50.0f, unused);
}

bool patternHit(int32_t pattern, int64_t step, bool customStepOn) {
    switch (static_cast<uint32_t>(pattern)) {
        case kFourFloor:
            return (lowBits(step) & 3u) == 0;
        case kOffbeat:
            return (lowBits(step) & 3u) == 2;
        case kHalfTime:
            return (lowBits(step) & 7u) == 0;
        case kEighths:
            return (lowBits(step) & 1u) == 0;
        default:
            return customStepOn;
    }
}

int32_t customStepSlot(int64_t step) {
    return static_cast<int32_t>(lowBits(step) & 15u);
}

double clockIncrement(double tempo, double sampleRate) {
    return tempo / (sampleRate * 60.0);
}

}  // namespace tundrix

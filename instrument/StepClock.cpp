// The step clock's arithmetic, all in double precision.

#include "instrument/StepClock.h"

namespace tundrix {

namespace {

// Limits the tempo, turns it into a per-sample increment and decides which steps hit. Steps may be
// negative, so the masks work on the unsigned two's-complement bits: step -1 gives slot 15, where
// a signed remainder would give -1.
uint64_t lowBits(int64_t step) {
    return static_cast<uint64_t>(step);
}

}  // namespace

double limitClockTempo(double tempo) {
    if (tempo > kMaxClockTempo) return kMaxClockTempo;
    if (!(tempo >= kMinClockTempo)) return kMinClockTempo;  // also a tempo that is not a number
    return tempo;
}

bool stepFits(double clockPosition) {
    StepLocation unused;
    // Swing enters only after the range test, so the percentage passed here does not affect the
    // answer.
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

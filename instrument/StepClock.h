#pragma once
// The step clock's arithmetic: where a position lies in the sixteenth-note
// grid with swing, and which steps of a pattern have a hit.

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

// False when the position is not a number or its step does not fit a 64-bit
// step number; out is then left alone.
bool locateStep(double clockPosition, float swingPercent, StepLocation& out);

bool stepFits(double clockPosition);

// customStepOn is the toggle of this step's slot in "Custom 16".
bool patternHit(int32_t pattern, int64_t step, bool customStepOn);

// The toggle slot 0..15 of a step, negative steps continuing the cycle.
int32_t customStepSlot(int64_t step);

// Quarter notes the clock advances per sample.
double clockIncrement(double tempo, double sampleRate);

}  // namespace tundrix

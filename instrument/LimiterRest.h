#pragma once
// The limiter at rest: on silent input its state comes to repeat exactly
// every 64 samples. Once it has been seen to, whole blocks of silence can
// skip it, and only their count modulo 64 is kept to be run later.

#include <cstdint>

#include "instrument/Limiter.h"

namespace tundrix {

struct LimiterRest {
    Limiter snapshot;      // the state at the start of the watched stretch
    int32_t watched = -1;  // silent steady samples since the snapshot, -1: none
    bool resting = false;  // the state was seen to repeat with silent output
    int32_t pending = 0;   // skipped samples not yet run, modulo 64
};

// Runs count samples of +0 input (silence) and watches for the repeat.
void limitSilence(LimiterRest& rest, Limiter& limiter, const float* silence, float* out, int count);

// Runs count samples of any input; the watch starts again afterwards.
void limitSound(LimiterRest& rest, Limiter& limiter, const float* in, float* out, int count);

// Skips count samples of silence; only valid while resting.
inline void skipSilence(LimiterRest& rest, int64_t count) {
    rest.pending = static_cast<int32_t>((rest.pending + count) & (kLookahead - 1));
}

// Runs the skipped samples and leaves the rest, before the limiter is given
// sound or new coefficients.
void wake(LimiterRest& rest, Limiter& limiter);

// Every sample is +0, bit for bit.
bool allPositiveZero(const float* x, int count);

bool sameCoefficients(const Limiter& limiter, const LimiterCoefficients& coefficients);

}  // namespace tundrix

// Finding the limiter's exact repeat on silence, and skipping it.

#include "instrument/LimiterRest.h"

#include <algorithm>
#include <cstring>

namespace tundrix {

namespace {

// Runs the limiter over silence while watching 64-sample stretches for an exact repeat of its
// state. limitSilence takes a snapshot, counts zero output and sets resting once a whole stretch
// ends in the state it began with. From then on skipSilence only counts, and wake runs the
// remainder before sound or new coefficients arrive. LimiterRest carries the watch between calls,
// so a stretch may span several blocks.
bool steady(const Limiter& limiter) {
    return limiter.glideIn == limiter.inGain && limiter.glideOut == limiter.outGain;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool allPositiveZero(const float* x, int count) {
    uint32_t any = 0;
    for (int n = 0; n < count; ++n) {
        uint32_t bits;
        std::memcpy(&bits, &x[n], sizeof bits);
        // A sign bit alone makes the result nonzero, so -0 fails here although it compares equal
        // to 0.
        any |= bits;
    }
    return any == 0;
}

void limitSilence(LimiterRest& rest, Limiter& limiter, const float* silence, float* out, int count) {
    // While gliding the call boundaries matter, so the block is run as given.
    if (rest.resting || !steady(limiter)) {
        if (!rest.resting) rest.watched = -1;
        limitBlock(limiter, silence, silence, out, out, count);
        return;
    }
    // Steady, the limiter gives the same samples however the run is cut, so
    // it is cut where a stretch of 64 ends.
    int done = 0;
    while (done < count && !rest.resting) {
        if (rest.watched < 0) {
            rest.snapshot = limiter;
            rest.watched = 0;
        }
        // With 40 samples watched and 100 given, the first piece is 24 samples and completes the
        // stretch; the next one starts afresh unless the repeat was found.
        const int n = std::min(count - done, kLookahead - rest.watched);
        limitBlock(limiter, silence + done, silence + done, out + done, out + done, n);
        rest.watched = allPositiveZero(out + done, n) ? rest.watched + n : -1;
        done += n;
        if (rest.watched == kLookahead) {
            rest.resting = std::memcmp(&limiter, &rest.snapshot, sizeof limiter) == 0;
            rest.watched = -1;
        }
    }
    if (done < count) limitBlock(limiter, silence + done, silence + done, out + done, out + done, count - done);
}

void limitSound(LimiterRest& rest, Limiter& limiter, const float* in, float* out, int count) {
    rest.watched = -1;
    limitBlock(limiter, in, in, out, out, count);
}

void wake(LimiterRest& rest, Limiter& limiter) {
    if (!rest.resting) return;
    if (rest.pending > 0) {
        float silence[kLookahead] = {};
        float out[kLookahead];
        limitBlock(limiter, silence, silence, out, out, rest.pending);
    }
    rest.pending = 0;
    rest.resting = false;
    rest.watched = -1;
}

bool sameCoefficients(const Limiter& limiter, const LimiterCoefficients& coefficients) {
    // Compared as bits, +0 and -0 count as different.
    return sameBits(limiter.inGain, coefficients.inGain) && sameBits(limiter.outGain, coefficients.outGain) &&
           sameBits(limiter.releaseCoef, coefficients.releaseCoef);
}

}  // namespace tundrix

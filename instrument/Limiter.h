#pragma once
// The W1 output stage: a stereo-linked peak limiter with 64 samples of lookahead.

#include <cstdint>

namespace tundrix {

constexpr int kLookahead = 64;

struct Limiter {
    float inGain = 1.0f;
    float outGain = 1.0f;
    float releaseCoef = 0.0f;
    // The running maximum of the last 64 levels. Entries below index hold
    // this turn's levels; from index on, entry j holds the largest of the
    // last turn's levels j..63 (formed at position 0); entry 64 stays 1, the
    // floor of every level. turnPeak is the largest level of this turn so far.
    float levels[kLookahead + 1] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float turnPeak = 1.0f;
    float gainHistory[kLookahead] = {};
    float sumHistory[kLookahead] = {};
    float delayA[kLookahead] = {};
    float delayB[kLookahead] = {};
    float sumA = 0.0f;
    float sumB = 0.0f;
    float accA = 0.0f;
    float accB = 0.0f;
    float gain = 1.0f;
    float glideIn = -1.0f;  // negative: not set yet
    float glideOut = -1.0f;
    int32_t index = 0;
    // Nonzero once the state was seen at unity (see atUnity in Limiter.cpp);
    // any sample run otherwise than at unity clears it.
    int32_t unity = 0;
};

// The three coefficients the W1 controls give.
struct LimiterCoefficients {
    float inGain = 1.0f;
    float outGain = 1.0f;
    float releaseCoef = 0.0f;
};

LimiterCoefficients limiterCoefficients(float thresholdDb, float ceilingDb, float releaseMs, double sampleRate);
void applyCoefficients(Limiter& limiter, const LimiterCoefficients& coefficients);

// The per-block coefficients from the W1 controls.
void setLimiterParameters(Limiter& limiter, float thresholdDb, float ceilingDb, float releaseMs, double sampleRate);

// count is 1..64. The two inputs may be one buffer, and so may the two
// outputs. The inputs are finite numbers.
void limitBlock(Limiter& limiter, const float* inA, const float* inB, float* outA, float* outB, int count);

}  // namespace tundrix

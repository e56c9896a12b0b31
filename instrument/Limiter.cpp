// The W1 limiter: instant attack, exponential release, two moving averages
// spanning the lookahead, and a final clamp.

#include "instrument/Limiter.h"

#include <cmath>

namespace tundrix {

namespace {

constexpr int kSpanA = 38;
constexpr int kSpanB = 27;
constexpr double kTotalWeight = kSpanA * kSpanB;  // 1026
constexpr int kLastOfSpanA = kSpanA - 1;
constexpr int kLastOfSpanB = kSpanB - 1;
constexpr float kClamp = 0.99996f;
// Threshold and ceiling changes glide. While the threshold is lowered during
// limiting, each output takes the glide's gain of now on a level measured 64
// samples earlier, so the main pair can pass the ceiling by up to about 5 dB
// for up to 64 samples; the final clamp still holds. Kept as it is: the
// sound's bits rely on it.
constexpr float kGlideRate = 0.001f;
constexpr float kGlideSnap = 0.0001f;

float clampOutput(float x) {
    if (x > kClamp) return kClamp;
    if (x < -kClamp) return -kClamp;
    return x;
}

// The largest level of this sample and the 63 before it, through five stages.
float runningMaximum(Limiter& lim, float level, int i) {
    float m = std::fmax(level, lim.held);
    lim.held = level;
    float* stages[] = {lim.max2, lim.max4, lim.max8, lim.max16, lim.max32};
    int size = 2;
    for (float* stage : stages) {
        const int slot = i & (size - 1);
        const float old = stage[slot];
        stage[slot] = m;
        m = std::fmax(m, old);
        size *= 2;
    }
    return m;
}

template <bool kGliding>
void runSamples(Limiter& lim, const float* inA, const float* inB, float* outA, float* outB, int count) {
    for (int n = 0; n < count; ++n) {
        const float a = inA[n];
        const float b = inB[n];
        const int i = lim.index;
        if (kGliding) {
            lim.glideIn += kGlideRate * (lim.inGain - lim.glideIn);
            lim.glideOut += kGlideRate * (lim.outGain - lim.glideOut);
        }
        const float inGain = kGliding ? lim.glideIn : lim.inGain;
        const float outGain = kGliding ? lim.glideOut : lim.outGain;

        float level = inGain * std::fmax(std::fabs(a), std::fabs(b));
        if (level < 1.0f) level = 1.0f;

        const float m = runningMaximum(lim, level, i);
        const float g = 1.0f / m;

        if (lim.gain < g) {
            lim.gain = g + (lim.gain - g) * lim.releaseCoef;
        } else {
            lim.gain = g;
        }

        lim.sumA = lim.sumA - lim.gainHistory[(i + kLookahead - kSpanA) & (kLookahead - 1)] + lim.gain;
        lim.gainHistory[i] = lim.gain;
        if (i == 0) lim.accA = 0.0f;
        lim.accA += lim.gain;
        if (i == kLastOfSpanA) lim.sumA = lim.accA;

        const float outputGain = outGain * lim.sumB;

        if (i == 0) lim.accB = 0.0f;
        lim.accB += lim.sumA;
        lim.sumB = lim.sumB - lim.sumHistory[(i + kLookahead - kSpanB) & (kLookahead - 1)] + lim.sumA;
        lim.sumHistory[i] = lim.sumA;
        if (i == kLastOfSpanB) lim.sumB = lim.accB;

        const float da = lim.delayA[i];
        const float db = lim.delayB[i];
        lim.delayA[i] = a;
        lim.delayB[i] = b;

        outA[n] = clampOutput(outputGain * da);
        outB[n] = clampOutput(outputGain * db);

        lim.index = (i + 1) & (kLookahead - 1);
    }
}

}  // namespace

void setLimiterParameters(Limiter& limiter, float thresholdDb, float ceilingDb, float releaseMs, double sampleRate) {
    const float thr = powf(10.0f, 0.05f * thresholdDb);
    const float ceil = powf(10.0f, 0.05f * ceilingDb);
    limiter.inGain = 1.0f / thr;
    limiter.outGain = static_cast<float>(static_cast<double>(ceil) / (static_cast<double>(thr) * kTotalWeight));
    const double releaseSamples = sampleRate * static_cast<double>(releaseMs) * 0.001;
    limiter.releaseCoef = static_cast<float>(std::pow(0.1, 1.0 / releaseSamples));
}

void limitBlock(Limiter& limiter, const float* inA, const float* inB, float* outA, float* outB, int count) {
    if (limiter.glideIn < 0.0f) {
        limiter.glideIn = limiter.inGain;
        limiter.glideOut = limiter.outGain;
    }
    if (limiter.glideIn == limiter.inGain && limiter.glideOut == limiter.outGain) {
        runSamples<false>(limiter, inA, inB, outA, outB, count);
        return;
    }
    runSamples<true>(limiter, inA, inB, outA, outB, count);
    if (std::fabs(limiter.glideIn - limiter.inGain) <= kGlideSnap * limiter.inGain) limiter.glideIn = limiter.inGain;
    if (std::fabs(limiter.glideOut - limiter.outGain) <= kGlideSnap * limiter.outGain) {
        limiter.glideOut = limiter.outGain;
    }
}

}  // namespace tundrix

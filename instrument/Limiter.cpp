// The W1 limiter: instant attack, exponential release, two moving averages
// spanning the lookahead, and a final clamp.

#include "instrument/Limiter.h"

#include <cmath>
#include <utility>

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
// samples earlier, so the main pair can pass the ceiling while the glide
// lasts (docs/parameters.md gives the figures LimiterGlideTest measures); the
// final clamp still holds. Kept as it is: the sound's bits rely on it.
constexpr float kGlideRate = 0.001f;
constexpr float kGlideSnap = 0.0001f;

float clampOutput(float x) {
    if (x > kClamp) return kClamp;
    if (x < -kClamp) return -kClamp;
    return x;
}

// The larger of two levels; neither is a NaN or -0 here.
float larger(float x, float y) {
    return x > y ? x : y;
}

// At ring position 0 the levels of the turn just ended become, in place, the
// largest of each of its tails: entry j the largest of entries j..63 (entry
// 0 is never read). With this turn's largest level so far, the entry after
// the current position then gives the largest of the last 64 levels (van
// Herk and Gil-Werman).
void foldTurn(float* levels) {
    float m = levels[kLookahead - 1];
    for (int j = kLookahead - 2; j >= 1; --j) {
        m = larger(levels[j], m);
        levels[j] = m;
    }
}

// kShared: one input buffer and one output buffer. The output then holds
// what is written to outB, the later of the two writes.
template <bool kGliding, bool kShared>
void runSamples(Limiter& lim, const float* inA, const float* inB, float* outA, float* outB, int count) {
    float peak = lim.turnPeak;
    float gain = lim.gain;
    float sumA = lim.sumA;
    float sumB = lim.sumB;
    float accA = lim.accA;
    float accB = lim.accB;
    float glideIn = lim.glideIn;
    float glideOut = lim.glideOut;
    const float releaseCoef = lim.releaseCoef;
    int i = lim.index;
    for (int n = 0; n < count; ++n) {
        const float a = inA[n];
        const float b = inB[n];
        if (kGliding) {
            glideIn += kGlideRate * (lim.inGain - glideIn);
            glideOut += kGlideRate * (lim.outGain - glideOut);
        }
        const float inGain = kGliding ? glideIn : lim.inGain;
        const float outGain = kGliding ? glideOut : lim.outGain;

        float level = inGain * (kShared ? std::fabs(a) : larger(std::fabs(a), std::fabs(b)));
        if (level < 1.0f) level = 1.0f;

        // The largest level of this sample and the 63 before it.
        if (i == 0) {
            foldTurn(lim.levels);
            peak = 1.0f;
        }
        peak = larger(level, peak);
        const float m = larger(peak, lim.levels[i + 1]);
        lim.levels[i] = level;
        const float g = 1.0f / m;

        if (gain < g) {
            gain = g + (gain - g) * releaseCoef;
        } else {
            gain = g;
        }

        sumA = sumA - lim.gainHistory[(i + kLookahead - kSpanA) & (kLookahead - 1)] + gain;
        lim.gainHistory[i] = gain;
        if (i == 0) accA = 0.0f;
        accA += gain;
        if (i == kLastOfSpanA) sumA = accA;

        const float outputGain = outGain * sumB;

        if (i == 0) accB = 0.0f;
        accB += sumA;
        sumB = sumB - lim.sumHistory[(i + kLookahead - kSpanB) & (kLookahead - 1)] + sumA;
        lim.sumHistory[i] = sumA;
        if (i == kLastOfSpanB) sumB = accB;

        const float db = lim.delayB[i];
        if (!kShared) outA[n] = clampOutput(outputGain * lim.delayA[i]);
        lim.delayA[i] = a;
        lim.delayB[i] = b;
        outB[n] = clampOutput(outputGain * db);

        i = (i + 1) & (kLookahead - 1);
    }
    lim.turnPeak = peak;
    lim.gain = gain;
    lim.sumA = sumA;
    lim.sumB = sumB;
    lim.accA = accA;
    lim.accB = accB;
    lim.glideIn = glideIn;
    lim.glideOut = glideOut;
    lim.index = i;
    if (count > 0) lim.unity = 0;
}

// The running values of the steady shared-buffer variant.
struct SteadyRun {
    float peak;
    float gain;
    float sumA;
    float sumB;
    float accA;
    float accB;
};

// One sample of runSamples<false, true> at ring position kI, known when
// compiled: the slots, the ring offsets and the cycle's resets are constants.
template <int kI>
__attribute__((always_inline)) inline void steadySample(Limiter& lim, SteadyRun& r, float inGain, float outGain,
                                                        float releaseCoef, const float* in, float* out) {
    const float a = in[kI];
    float level = inGain * std::fabs(a);
    if (level < 1.0f) level = 1.0f;
    if (kI == 0) {
        foldTurn(lim.levels);
        r.peak = 1.0f;
    }
    r.peak = larger(level, r.peak);
    const float m = kI + 1 < kLookahead ? larger(r.peak, lim.levels[kI + 1]) : r.peak;
    lim.levels[kI] = level;
    const float g = 1.0f / m;
    if (r.gain < g) {
        r.gain = g + (r.gain - g) * releaseCoef;
    } else {
        r.gain = g;
    }
    r.sumA = r.sumA - lim.gainHistory[(kI + kLookahead - kSpanA) & (kLookahead - 1)] + r.gain;
    lim.gainHistory[kI] = r.gain;
    if (kI == 0) r.accA = 0.0f;
    r.accA += r.gain;
    if (kI == kLastOfSpanA) r.sumA = r.accA;
    const float outputGain = outGain * r.sumB;
    if (kI == 0) r.accB = 0.0f;
    r.accB += r.sumA;
    r.sumB = r.sumB - lim.sumHistory[(kI + kLookahead - kSpanB) & (kLookahead - 1)] + r.sumA;
    lim.sumHistory[kI] = r.sumA;
    if (kI == kLastOfSpanB) r.sumB = r.accB;
    const float db = lim.delayB[kI];
    lim.delayA[kI] = a;
    lim.delayB[kI] = a;
    out[kI] = clampOutput(outputGain * db);
}

// runSamples<false, true> over one whole turn of the ring from position 0,
// with every position's sample written out.
template <int... kI>
void runSteadyTurn(Limiter& lim, const float* in, float* out, std::integer_sequence<int, kI...>) {
    SteadyRun r{lim.turnPeak, lim.gain, lim.sumA, lim.sumB, lim.accA, lim.accB};
    const float inGain = lim.inGain;
    const float outGain = lim.outGain;
    const float releaseCoef = lim.releaseCoef;
    (steadySample<kI>(lim, r, inGain, outGain, releaseCoef, in, out), ...);
    lim.turnPeak = r.peak;
    lim.gain = r.gain;
    lim.sumA = r.sumA;
    lim.sumB = r.sumB;
    lim.accA = r.accA;
    lim.accB = r.accB;
    lim.index = 0;
    lim.unity = 0;
}

bool allEqual(const float* x, int count, float value) {
    bool equal = true;
    for (int n = 0; n < count; ++n) equal &= x[n] == value;
    return equal;
}

// Every level of the last 64 samples was 1 (the floor) and every gain 1: the
// sums are exact whole numbers, and a sample whose level is again 1 changes
// nothing in the state but the delay lines and the two accumulators. The
// scalars are looked at first; the histories only when they agree.
bool atUnity(const Limiter& lim) {
    return lim.turnPeak == 1.0f && lim.gain == 1.0f && lim.sumA == static_cast<float>(kSpanA) &&
           lim.sumB == static_cast<float>(kTotalWeight) && allEqual(lim.levels, kLookahead, 1.0f) &&
           allEqual(lim.gainHistory, kLookahead, 1.0f) &&
           allEqual(lim.sumHistory, kLookahead, static_cast<float>(kSpanA));
}

// The shared-buffer steady variant at unity, up to the first sample whose
// level rises above 1; returns the samples done.
int runAtUnity(Limiter& lim, const float* in, float* out, int count) {
    const float inGain = lim.inGain;
    int n = 0;
    while (n < count && !(inGain * std::fabs(in[n]) > 1.0f)) ++n;
    // The delay lines hold one signal here, so one of them gives the output
    // and both take the input; the ring in at most two runs.
    const float outputGain = lim.outGain * lim.sumB;
    const int i = lim.index;
    const int first = n < kLookahead - i ? n : kLookahead - i;
    float* const delayA = lim.delayA;
    float* const delayB = lim.delayB;
    for (int k = 0; k < first; ++k) {
        const float db = delayB[i + k];
        delayA[i + k] = in[k];
        delayB[i + k] = in[k];
        out[k] = clampOutput(outputGain * db);
    }
    for (int k = first; k < n; ++k) {
        const float db = delayB[k - first];
        delayA[k - first] = in[k];
        delayB[k - first] = in[k];
        out[k] = clampOutput(outputGain * db);
    }
    const int next = (i + n) & (kLookahead - 1);
    // The accumulators hold one gain of 1 and one sum of 38 per sample since
    // the cycle began.
    lim.accA = static_cast<float>(next == 0 ? kLookahead : next);
    lim.accB = static_cast<float>(kSpanA) * lim.accA;
    lim.index = next;
    return n;
}

}  // namespace

LimiterCoefficients limiterCoefficients(float thresholdDb, float ceilingDb, float releaseMs, double sampleRate) {
    const float thr = powf(10.0f, 0.05f * thresholdDb);
    const float ceil = powf(10.0f, 0.05f * ceilingDb);
    LimiterCoefficients coefficients;
    coefficients.inGain = 1.0f / thr;
    coefficients.outGain = static_cast<float>(static_cast<double>(ceil) / (static_cast<double>(thr) * kTotalWeight));
    const double releaseSamples = sampleRate * static_cast<double>(releaseMs) * 0.001;
    coefficients.releaseCoef = static_cast<float>(std::pow(0.1, 1.0 / releaseSamples));
    return coefficients;
}

void applyCoefficients(Limiter& limiter, const LimiterCoefficients& coefficients) {
    limiter.inGain = coefficients.inGain;
    limiter.outGain = coefficients.outGain;
    limiter.releaseCoef = coefficients.releaseCoef;
}

void setLimiterParameters(Limiter& limiter, float thresholdDb, float ceilingDb, float releaseMs, double sampleRate) {
    applyCoefficients(limiter, limiterCoefficients(thresholdDb, ceilingDb, releaseMs, sampleRate));
}

void limitBlock(Limiter& limiter, const float* inA, const float* inB, float* outA, float* outB, int count) {
    if (limiter.glideIn < 0.0f) {
        limiter.glideIn = limiter.inGain;
        limiter.glideOut = limiter.outGain;
    }
    const bool shared = inA == inB && outA == outB;
    if (limiter.glideIn == limiter.inGain && limiter.glideOut == limiter.outGain) {
        if (shared) {
            if (limiter.unity == 0 && atUnity(limiter)) limiter.unity = 1;
            const int done = limiter.unity != 0 ? runAtUnity(limiter, inA, outA, count) : 0;
            if (done == 0 && count == kLookahead && limiter.index == 0) {
                runSteadyTurn(limiter, inA, outA, std::make_integer_sequence<int, kLookahead>{});
                return;
            }
            runSamples<false, true>(limiter, inA + done, inB + done, outA + done, outB + done, count - done);
        } else {
            runSamples<false, false>(limiter, inA, inB, outA, outB, count);
        }
        return;
    }
    if (shared) {
        runSamples<true, true>(limiter, inA, inB, outA, outB, count);
    } else {
        runSamples<true, false>(limiter, inA, inB, outA, outB, count);
    }
    if (std::fabs(limiter.glideIn - limiter.inGain) <= kGlideSnap * limiter.inGain) limiter.glideIn = limiter.inGain;
    if (std::fabs(limiter.glideOut - limiter.outGain) <= kGlideSnap * limiter.outGain) {
        limiter.glideOut = limiter.outGain;
    }
}

}  // namespace tundrix

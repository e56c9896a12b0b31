// The W1 limiter on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/FlushToZero.h"
#include "instrument/Limiter.h"
#include "instrument/LimiterRest.h"

namespace {

using namespace tundrix;

constexpr double kRate = 44100.0;
const float kCeilingMinus1 = powf(10.0f, -0.05f);  // about 0.8913

// Runs the limiter on one mono signal in sub-blocks of at most 64 samples,
// as the renderer does.
std::vector<float> limit(Limiter& limiter, const std::vector<float>& input, int subBlock = 64) {
    mpc::FlushToZeroScope flushToZero;
    std::vector<float> output(input.size());
    for (size_t start = 0; start < input.size(); start += subBlock) {
        const int n = static_cast<int>(std::min<size_t>(subBlock, input.size() - start));
        limitBlock(limiter, &input[start], &input[start], &output[start], &output[start], n);
    }
    return output;
}

std::vector<float> sine(float amplitude, double hz, size_t length) {
    std::vector<float> x(length);
    for (size_t n = 0; n < length; ++n)
        x[n] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * n / kRate));
    return x;
}

float peak(const std::vector<float>& x, size_t from = 0) {
    float m = 0.0f;
    for (size_t n = from; n < x.size(); ++n) m = std::max(m, std::fabs(x[n]));
    return m;
}

TEST(Limiter, BelowThresholdItIsTheInputDelayedAndScaledByTheCeiling) {
    Limiter limiter;
    setLimiterParameters(limiter, 0.0f, -1.0f, 120.0f, kRate);
    const std::vector<float> out = limit(limiter, std::vector<float>(4000, 0.5f));
    for (int n = 0; n < 64; ++n) ASSERT_EQ(out[n], 0.0f) << n;
    for (size_t n = 64; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.5f * kCeilingMinus1, 2e-6f) << n;
    EXPECT_NEAR(out[64], 0.4456f, 0.0001f);
}

TEST(Limiter, LoudSineIsHeldAtTheCeiling) {
    Limiter limiter;
    setLimiterParameters(limiter, -12.0f, -1.0f, 120.0f, kRate);
    const std::vector<float> out = limit(limiter, sine(1.0f, 50.0, 44100));
    EXPECT_LE(peak(out), kCeilingMinus1 * 1.00001f);  // rounding of the moving sums
    EXPECT_GT(peak(out, 4410), kCeilingMinus1 * 0.999f);
}

TEST(Limiter, LoneSpikeComesOutAtTheCeilingWithTheGainFallingAheadOfIt) {
    Limiter limiter;
    setLimiterParameters(limiter, -6.0f, -1.0f, 120.0f, kRate);
    std::vector<float> input(8000, 0.0f);
    input[1000] = 1.0f;
    input[900] = input[1100] = input[1070] = 0.01f;  // probes of the gain around the spike
    const std::vector<float> out = limit(limiter, input);
    EXPECT_NEAR(out[1064], kCeilingMinus1, 1e-5f);
    // Full gain (ceiling over threshold) well before, reduced on the way out after.
    const float fullGain = kCeilingMinus1 / powf(10.0f, -0.3f);
    EXPECT_NEAR(out[964], 0.01f * fullGain, 1e-6f);
    EXPECT_LT(out[1134], 0.01f * fullGain * 0.9f);
    EXPECT_LT(out[1164], out[1134] * 1.0f + 0.01f * fullGain);
    EXPECT_GT(out[1164], out[1134]);  // recovering over the release
}

TEST(Limiter, FinalClampHoldsWithCeilingZeroAndDeepThreshold) {
    Limiter limiter;
    setLimiterParameters(limiter, -24.0f, 0.0f, 120.0f, kRate);
    std::vector<float> input = sine(4.0f, 50.0, 22050);
    for (size_t n = 0; n < input.size(); n += 97) input[n] = -8.0f;
    const std::vector<float> out = limit(limiter, input);
    EXPECT_LE(peak(out), 0.99996f);
    EXPECT_GT(peak(out), 0.999f);
}

TEST(Limiter, ThresholdChangeGlidesOverAboutAThousandSamplesThenSnaps) {
    Limiter limiter;
    setLimiterParameters(limiter, 0.0f, -1.0f, 120.0f, kRate);
    limit(limiter, std::vector<float>(128, 0.0f));
    EXPECT_EQ(limiter.glideIn, limiter.inGain);

    setLimiterParameters(limiter, -6.0f, -1.0f, 120.0f, kRate);
    const float from = 1.0f;
    const float to = limiter.inGain;
    limit(limiter, std::vector<float>(1000, 0.0f));
    const float covered = (limiter.glideIn - from) / (to - from);
    EXPECT_NEAR(covered, 1.0f - std::exp(-1.0f), 0.01f);

    int samples = 1000;
    while (limiter.glideIn != limiter.inGain && samples < 20000) {
        limit(limiter, std::vector<float>(64, 0.0f));
        samples += 64;
    }
    EXPECT_EQ(limiter.glideIn, limiter.inGain);
    EXPECT_EQ(limiter.glideOut, limiter.outGain);
    // ln(1e-4 x 2) / ln(0.999): the snap comes once within a ten-thousandth.
    EXPECT_NEAR(samples, 8500, 200);
}

// Samples from the moment the gain starts to recover from one spike until it
// has come back to within a tenth of its reduction; the release can be
// switched to switchMs that many samples into the recovery.
int samplesToRecoverATenth(float releaseMs, int switchAfter = -1, float switchMs = 0.0f) {
    mpc::FlushToZeroScope flushToZero;
    Limiter limiter;
    setLimiterParameters(limiter, -12.0f, -1.0f, releaseMs, kRate);
    float in = 0.0f;
    float out = 0.0f;
    limitBlock(limiter, &in, &in, &out, &out, 1);
    in = 2.0f;
    limitBlock(limiter, &in, &in, &out, &out, 1);
    const float reduced = limiter.gain;
    in = 0.0f;
    int recovering = -1;
    for (int n = 0; n < 200000; ++n) {
        if (switchAfter >= 0 && recovering == switchAfter)
            setLimiterParameters(limiter, -12.0f, -1.0f, switchMs, kRate);
        limitBlock(limiter, &in, &in, &out, &out, 1);
        if (recovering < 0 && limiter.gain != reduced) recovering = 0;
        if (recovering < 0) continue;
        ++recovering;
        if (1.0f - limiter.gain <= 0.1f * (1.0f - reduced)) return recovering;
    }
    return -1;
}

// The release is the time the gain takes to recover nine tenths of a reduction.
TEST(Limiter, ReleaseIsTheTimeToRecoverNineTenths) {
    for (const float ms : {10.0f, 120.0f, 1000.0f}) {
        EXPECT_NEAR(samplesToRecoverATenth(ms), ms * 0.001 * kRate, 2.0) << ms;
    }
}

// A new release takes over in the middle of a recovery, without a glide:
// what is left of the way then goes at the new rate.
TEST(Limiter, ReleaseChangeActsAtOnceWithoutAGlide) {
    const int half = static_cast<int>(0.060 * kRate);
    const int switched = samplesToRecoverATenth(120.0f, half, 10.0f);
    // After half of the slow release, sqrt(0.1) of the reduction is left; a
    // tenth of the reduction is then a further factor sqrt(0.1) at 10 ms.
    EXPECT_NEAR(switched - half, 0.5 * 0.010 * kRate, 2.0);
}

TEST(Limiter, SilenceGivesSilenceAndKeepsUnityGain) {
    Limiter limiter;
    setLimiterParameters(limiter, -24.0f, -12.0f, 10.0f, kRate);
    const std::vector<float> out = limit(limiter, std::vector<float>(5000, 0.0f), 37);
    EXPECT_EQ(peak(out), 0.0f);
    EXPECT_EQ(limiter.gain, 1.0f);
}

TEST(Limiter, SubBlockSizeDoesNotChangeTheOutput) {
    std::vector<float> input = sine(3.0f, 50.0, 10000);
    for (size_t n = 0; n < input.size(); n += 331) input[n] = 5.0f;
    std::vector<float> reference;
    for (int subBlock : {64, 1, 17, 63}) {
        Limiter limiter;
        setLimiterParameters(limiter, -18.0f, -3.0f, 50.0f, kRate);
        const std::vector<float> out = limit(limiter, input, subBlock);
        if (reference.empty()) reference = out;
        EXPECT_EQ(out, reference) << subBlock;
    }
}

TEST(Limiter, BothChannelsShareOneGain) {
    mpc::FlushToZeroScope flushToZero;
    Limiter limiter;
    setLimiterParameters(limiter, -6.0f, -1.0f, 120.0f, kRate);
    std::vector<float> loud(512, 0.0f), quiet(512, 0.1f), outA(512), outB(512);
    loud[300] = 1.0f;
    for (int start = 0; start < 512; start += 64) {
        limitBlock(limiter, &loud[start], &quiet[start], &outA[start], &outB[start], 64);
    }
    const float fullGain = kCeilingMinus1 / powf(10.0f, -0.3f);
    EXPECT_NEAR(outB[300], 0.1f * fullGain, 1e-6f);
    EXPECT_NEAR(outA[364], kCeilingMinus1, 1e-5f);
    EXPECT_NEAR(outB[364], 0.1f * kCeilingMinus1, 1e-6f);  // ducked by the other channel's peak
}

// Silence skipped at rest, then sound: the same samples and the same state
// as a limiter that ran every sample of the silence.
TEST(LimiterRest, SkippedSilenceIsExactlySilenceRun) {
    mpc::FlushToZeroScope flushToZero;
    const int64_t skips[] = {1, 63, 64, 65, 1000, 4097};
    const std::vector<float> burst = sine(3.0f, 70.0, 3000);
    const std::vector<float> zeros(kLookahead, 0.0f);
    for (const int64_t skip : skips) {
        Limiter resting;
        Limiter running;
        for (Limiter* l : {&resting, &running}) {
            setLimiterParameters(*l, -6.0f, -1.0f, 10.0f, kRate);
            limit(*l, burst);
        }
        LimiterRest rest;
        std::vector<float> a(kLookahead);
        std::vector<float> b(kLookahead);
        int64_t ran = 0;
        while (!rest.resting && ran < 20 * 44100) {
            limitSilence(rest, resting, zeros.data(), a.data(), 50);
            limitBlock(running, zeros.data(), zeros.data(), b.data(), b.data(), 50);
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), 50 * sizeof(float))) << ran;
            ran += 50;
        }
        ASSERT_TRUE(rest.resting);
        EXPECT_LT(running.gain, 1.0f);  // the gain came back only close to 1, never onto it
        skipSilence(rest, skip / 2);
        skipSilence(rest, skip - skip / 2);
        for (int64_t left = skip; left > 0; left -= kLookahead) {
            const int n = static_cast<int>(std::min<int64_t>(left, kLookahead));
            limitBlock(running, zeros.data(), zeros.data(), b.data(), b.data(), n);
        }
        wake(rest, resting);
        EXPECT_FALSE(rest.resting);
        EXPECT_EQ(0, std::memcmp(&resting, &running, sizeof resting)) << skip;
        EXPECT_EQ(limit(resting, burst), limit(running, burst)) << skip;
    }
}

// Each step of a sample written out plainly, with fmax, for comparison: the
// largest of the last 64 levels by a scan of a ring of its own.
struct DirectLimiter {
    Limiter l;
    float recent[64] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                        1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                        1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                        1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    void run(const float* inA, const float* inB, float* outA, float* outB, int count) {
        if (l.glideIn < 0.0f) {
            l.glideIn = l.inGain;
            l.glideOut = l.outGain;
        }
        const bool gliding = !(l.glideIn == l.inGain && l.glideOut == l.outGain);
        for (int n = 0; n < count; ++n) {
            const float a = inA[n];
            const float b = inB[n];
            const int i = l.index;
            if (gliding) {
                l.glideIn += 0.001f * (l.inGain - l.glideIn);
                l.glideOut += 0.001f * (l.outGain - l.glideOut);
            }
            float level = (gliding ? l.glideIn : l.inGain) * std::fmax(std::fabs(a), std::fabs(b));
            if (level < 1.0f) level = 1.0f;
            recent[i] = level;
            float m = recent[0];
            for (const float r : recent) m = std::fmax(m, r);
            const float g = 1.0f / m;
            l.gain = l.gain < g ? g + (l.gain - g) * l.releaseCoef : g;
            l.sumA = l.sumA - l.gainHistory[(i + 64 - 38) % 64] + l.gain;
            l.gainHistory[i] = l.gain;
            if (i == 0) l.accA = 0.0f;
            l.accA += l.gain;
            if (i == 37) l.sumA = l.accA;
            const float outputGain = (gliding ? l.glideOut : l.outGain) * l.sumB;
            if (i == 0) l.accB = 0.0f;
            l.accB += l.sumA;
            l.sumB = l.sumB - l.sumHistory[(i + 64 - 27) % 64] + l.sumA;
            l.sumHistory[i] = l.sumA;
            if (i == 26) l.sumB = l.accB;
            const float da = l.delayA[i];
            const float db = l.delayB[i];
            l.delayA[i] = a;
            l.delayB[i] = b;
            outA[n] = std::fmin(0.99996f, std::fmax(-0.99996f, outputGain * da));
            outB[n] = std::fmin(0.99996f, std::fmax(-0.99996f, outputGain * db));
            l.index = (i + 1) % 64;
        }
        if (gliding && std::fabs(l.glideIn - l.inGain) <= 0.0001f * l.inGain) l.glideIn = l.inGain;
        if (gliding && std::fabs(l.glideOut - l.outGain) <= 0.0001f * l.outGain) l.glideOut = l.outGain;
    }
};

// Quiet stretches at unity gain, loud bursts, a threshold change that glides,
// uneven sub-blocks and whole turns of the ring, one shared buffer and two
// separate ones.
TEST(Limiter, EverySampleMatchesThePlainSteps) {
    mpc::FlushToZeroScope flushToZero;
    std::vector<float> quiet = sine(0.5f, 60.0, 8970);  // the burst starts at cycle position 10
    std::vector<float> loud = sine(2.5f, 90.0, 3000);
    loud[0] = 2.0f;
    std::vector<float> a = quiet;
    a.insert(a.end(), loud.begin(), loud.end());
    a.insert(a.end(), quiet.begin(), quiet.end());
    std::vector<float> b(a.size());
    for (size_t n = 0; n < a.size(); ++n) b[n] = 0.8f * a[(n * 7) % a.size()];
    for (const bool shared : {true, false}) {
        for (const bool turns : {false, true}) {
            Limiter lean;
            DirectLimiter direct;
            std::vector<float> leanA(a.size()), leanB(a.size()), directA(a.size()), directB(a.size());
            size_t start = 0;
            for (int block = 0; start < a.size(); ++block) {
                const float threshold = start < 14000 ? 0.0f : -6.0f;
                setLimiterParameters(lean, threshold, -1.0f, 30.0f, kRate);
                setLimiterParameters(direct.l, threshold, -1.0f, 30.0f, kRate);
                const int n = static_cast<int>(std::min<size_t>(turns ? 64 : 1 + (block * 37) % 64, a.size() - start));
                const float* inB = shared ? &a[start] : &b[start];
                float* outB = shared ? &leanA[start] : &leanB[start];
                limitBlock(lean, &a[start], inB, &leanA[start], outB, n);
                direct.run(&a[start], inB, &directA[start], shared ? &directA[start] : &directB[start], n);
                start += static_cast<size_t>(n);
            }
            EXPECT_EQ(0, std::memcmp(leanA.data(), directA.data(), a.size() * sizeof(float))) << shared << turns;
            EXPECT_EQ(0, std::memcmp(leanB.data(), directB.data(), a.size() * sizeof(float))) << shared << turns;
            // The state beside the running maximum, which each keeps its own way.
            const Limiter& plain = direct.l;
            EXPECT_EQ(0, std::memcmp(&lean.gainHistory, &plain.gainHistory,
                                     offsetof(Limiter, index) + sizeof lean.index - offsetof(Limiter, gainHistory)))
                << shared << turns;
        }
    }
}

}  // namespace

// The per-sample voice.

#include "instrument/KickVoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tundrix {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr float kLnThousandth = -6.907755f;  // ln 0.001: a 60 dB fall
constexpr float kClickScale = 0.02857f;      // 1 / 35 %
constexpr float kDrivePerPercent = 0.04f;

// The least float not below d, and the greatest not above it: a float
// compares with d as it compares with these.
float floatAtOrAbove(double d) {
    // The cast rounds to nearest and may land just below d; one step up then gives the least float
    // that is not below it.
    float f = static_cast<float>(d);
    if (static_cast<double>(f) < d) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

float floatAtOrBelow(double d) {
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float clampUnitVelocity(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < 0.0f) return 0.0f;
    return v;
}

}  // namespace

VoiceTiming voiceTimingFor(double sampleRate) {
    VoiceTiming timing;
    timing.sampleRate = static_cast<float>(sampleRate);
    timing.sampleRateD = sampleRate;
    timing.maxHz = 0.43 * sampleRate;
    timing.clickSamples = 0.008f * timing.sampleRate;
    timing.attackSamples = 0.0015f * timing.sampleRate;
    timing.pulseEnd = 0.012 * sampleRate;
    timing.pulseRise = static_cast<float>(0.0008 * sampleRate);
    timing.pulseFall = static_cast<float>(0.002 * sampleRate);
    timing.maxAge = 8.0 * sampleRate;
    timing.maxHzBound = floatAtOrAbove(timing.maxHz);
    timing.maxHzClamp = static_cast<float>(timing.maxHz);
    timing.pulseEndBound = floatAtOrAbove(timing.pulseEnd);
    timing.pulseEndSingle = static_cast<float>(timing.pulseEnd);
    // The age test uses >, so this bound rounds down, while the bounds tested with < round up.
    timing.maxAgeBound = floatAtOrBelow(timing.maxAge);
    // The latest of the three ends decides: at 48 kHz they are about 384, 72 and 576 samples, so
    // from about 576 on renderVoice only counts noise steps instead of taking them.
    timing.tailAge = std::max({timing.clickSamples, timing.attackSamples, timing.pulseEndBound});
    return timing;
}

namespace {

// A 32 x 32 matrix over the bits, by columns: column j is the image of bit j.
struct BitMatrix {
    uint32_t column[32];
};

constexpr uint32_t apply(const BitMatrix& m, uint32_t x) {
    uint32_t y = 0;
    // Negating bit j gives a mask of all ones or all zeros, so y is the XOR of the columns whose
    // bits are set in x.
    for (int j = 0; j < 32; ++j) y ^= m.column[j] & (0u - ((x >> j) & 1u));
    return y;
}

// Powers 2^k of one generator step, k = 0..63.
struct StepPowers {
    BitMatrix power[64];
};

constexpr StepPowers stepPowers() {
    StepPowers powers{};
    // Shifts and XORs are linear over the bits, so the images of the 32 single bits describe the
    // whole step.
    for (int j = 0; j < 32; ++j) powers.power[0].column[j] = xorshift32(1u << j);
    for (int k = 1; k < 64; ++k) {
        // Squares the previous power: column j of M times M is M applied to column j of M.
        for (int j = 0; j < 32; ++j)
            powers.power[k].column[j] = apply(powers.power[k - 1], powers.power[k - 1].column[j]);
    }
    return powers;
}

constexpr StepPowers kStepPowers = stepPowers();

}  // namespace

uint32_t xorshift32Ahead(uint32_t x, uint64_t steps) {
    // A few steps are cheaper taken one by one.
    if (steps <= 8) {
        for (uint64_t n = 0; n < steps; ++n) x = xorshift32(x);
        return x;
    }
    // Walks the binary digits of steps: 13 is 1101, so powers 0, 2 and 3 are applied. Powers of
    // one matrix commute, so low bits may go first.
    for (int k = 0; steps != 0; ++k, steps >>= 1) {
        if ((steps & 1u) != 0) x = apply(kStepPowers.power[k], x);
    }
    return x;
}

float driveGain(float drivePercent) {
    return 1.0f + kDrivePerPercent * drivePercent;
}

void fillSineTable(float* table) {
    // The bound is inclusive, so table must hold 2049 floats; interpolation from entry 2047 reads
    // entry 2048.
    for (int i = 0; i <= 2048; ++i) {
        const double angle = static_cast<double>(i) * kTwoPi / 2048.0;
        table[i] = sinf(static_cast<float>(angle));
    }
}

// Overwrites every field, so a hit still sounding in this voice is cut off. The noise generator
// lives outside the voice and runs on.
void startKick(KickVoice& voice, const KickModel& model, const HitSettings& hit, float sampleRate) {
    voice.phase = 0.0f;
    voice.age = 0.0f;
    voice.noise = 0.0f;
    voice.ampEnv = 1.0f;
    voice.active = true;
    // Twelve semitones double both base and sweep, which keeps the shape of the fall.
    const float ratio = exp2f(hit.tuneSemitones / 12.0f);
    voice.baseHz = ratio * model.baseHz;
    voice.sweepHz = ratio * model.sweepHz;
    voice.velocity = clampUnitVelocity(hit.velocity);
    voice.click = model.click * hit.clickPercent * kClickScale;
    // The factor that, multiplied in once per sample, reaches 0.001 after the decay time; 0.00001
    // turns percent and milliseconds into a fraction and seconds. 450 ms at 100 % and 48 kHz is
    // 21600 samples. The voice ends at kVoiceEndLevel, about 1.5 times as late.
    voice.ampDecay = expf(kLnThousandth / (model.decayMs * hit.decayPercent * 0.00001f * sampleRate));
    voice.sweepDecay = expf(kLnThousandth / (model.sweepMs * 0.001f * sampleRate));
}

}  // namespace tundrix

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
    timing.maxAgeBound = floatAtOrBelow(timing.maxAge);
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
    for (int j = 0; j < 32; ++j) y ^= m.column[j] & (0u - ((x >> j) & 1u));
    return y;
}

// Powers 2^k of one generator step, k = 0..63.
struct StepPowers {
    BitMatrix power[64];
};

constexpr StepPowers stepPowers() {
    StepPowers powers{};
    for (int j = 0; j < 32; ++j) powers.power[0].column[j] = xorshift32(1u << j);
    for (int k = 1; k < 64; ++k) {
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
    for (int k = 0; steps != 0; ++k, steps >>= 1) {
        if ((steps & 1u) != 0) x = apply(kStepPowers.power[k], x);
    }
    return x;
}

float driveGain(float drivePercent) {
    return 1.0f + kDrivePerPercent * drivePercent;
}

void fillSineTable(float* table) {
    for (int i = 0; i <= 2048; ++i) {
        const double angle = static_cast<double>(i) * kTwoPi / 2048.0;
        table[i] = sinf(static_cast<float>(angle));
    }
}

void startKick(KickVoice& voice, const KickModel& model, const HitSettings& hit, float sampleRate) {
    voice.phase = 0.0f;
    voice.age = 0.0f;
    voice.noise = 0.0f;
    voice.ampEnv = 1.0f;
    voice.active = true;
    const float ratio = exp2f(hit.tuneSemitones / 12.0f);
    voice.baseHz = ratio * model.baseHz;
    voice.sweepHz = ratio * model.sweepHz;
    voice.velocity = clampUnitVelocity(hit.velocity);
    voice.click = model.click * hit.clickPercent * kClickScale;
    voice.ampDecay = expf(kLnThousandth / (model.decayMs * hit.decayPercent * 0.00001f * sampleRate));
    voice.sweepDecay = expf(kLnThousandth / (model.sweepMs * 0.001f * sampleRate));
}

VoiceOutput renderVoice(KickVoice& voice, ClickNoise& noise, const float* sineTable, float driveGain,
                        const VoiceTiming& timing) {
    float f = voice.baseHz + voice.sweepHz;
    if (!(f < timing.maxHzBound)) f = timing.maxHzClamp;

    // The step is below 0.5, so the phase stays below 2 and one subtraction
    // is the exact wrap.
    float p = voice.phase + f / timing.sampleRate;
    if (p >= 1.0f) p -= 1.0f;
    voice.phase = p;

    const float q = voice.phase * 2048.0f;
    const int i = static_cast<int>(q);
    const float s = sineTable[i] + (q - static_cast<float>(i)) * (sineTable[i + 1] - sineTable[i]);

    const float a = voice.age;
    VoiceOutput out{0.0f, 0.0f};
    float x;
    if (a >= timing.tailAge) {
        // The click envelope is 0, the fade-in 1 and the pulse over: their
        // terms would change no bit of the sums.
        x = voice.velocity * (s * voice.ampEnv);
        noise.behind += 1;
    } else {
        const float w = static_cast<float>(static_cast<int32_t>(nextNoise(noise))) * kSignedToUnit;
        voice.noise += kNoiseColour * (w - voice.noise);

        float clickEnv = 1.0f - a / timing.clickSamples;
        if (!(clickEnv > 0.0f)) clickEnv = 0.0f;
        float attack = a / timing.attackSamples;
        if (!(attack < 1.0f)) attack = 1.0f;

        if (a < timing.pulseEndBound) {
            const float riseRatio = a / timing.pulseRise;
            const float fallRatio = (timing.pulseEndSingle - a) / timing.pulseFall;
            const float rise = riseRatio < 1.0f ? riseRatio : 1.0f;
            const float fall = fallRatio < 1.0f ? fallRatio : 1.0f;
            const float pulse = rise * fall * voice.velocity;
            out.pulse = kPulseWeight * pulse;
        }
        x = voice.velocity * attack * (s * voice.ampEnv + voice.click * clickEnv * voice.noise);
    }
    x = x * driveGain;
    const float y = x / (1.0f + 0.5f * std::fabs(x));
    out.kick = kKickWeight * y;

    voice.age += 1.0f;
    voice.ampEnv = voice.ampEnv * voice.ampDecay;
    voice.sweepHz = voice.sweepHz * voice.sweepDecay;

    if (voice.ampEnv < kVoiceEndLevel || voice.age > timing.maxAgeBound) voice.active = false;
    return out;
}

}  // namespace tundrix

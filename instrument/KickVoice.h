#pragma once
// One voice of the kick bank: a sine falling from base + sweep to base, with
// a decaying amplitude, a burst of coloured noise (the click) and a fade-in.

#include <cmath>
#include <cstdint>

#include "instrument/KickModels.h"

namespace tundrix {

constexpr int kNumVoices = 4;

struct KickVoice {
    float phase = 0.0f;
    float baseHz = 50.0f;
    float sweepHz = 0.0f;
    float ampEnv = 0.0f;
    float ampDecay = 0.0f;
    float sweepDecay = 0.0f;
    float age = 0.0f;
    float noise = 0.0f;
    float velocity = 1.0f;
    float click = 0.0f;
    bool active = false;
};

constexpr uint32_t kNoiseSeed = 0x68E31DA4u;

// The fixed numbers of the per-sample voice.
constexpr float kSignedToUnit = 4.656612873077393e-10f;  // 2^-31
constexpr float kNoiseColour = 0.3f;
constexpr float kKickWeight = 0.7f;
constexpr float kPulseWeight = 0.65f;
constexpr float kVoiceEndLevel = 0.00003f;

// The click noise generator, stepped once per active voice and sample.
constexpr uint32_t xorshift32(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The generator with the steps whose values nobody needed still to be
// taken. The generator is linear over the bits, so many steps are taken at
// once as one power of its matrix.
struct ClickNoise {
    uint32_t state = kNoiseSeed;
    uint64_t behind = 0;
};

// The state after steps more steps.
uint32_t xorshift32Ahead(uint32_t x, uint64_t steps);

// One step whose value is used.
inline uint32_t nextNoise(ClickNoise& noise) {
    if (noise.behind == 0) {
        noise.state = xorshift32(noise.state);
    } else {
        noise.state = xorshift32Ahead(noise.state, noise.behind + 1);
        noise.behind = 0;
    }
    return noise.state;
}

// What a hit takes from the controls at the moment it starts.
struct HitSettings {
    float tuneSemitones;
    float decayPercent;
    float clickPercent;
    float velocity;
};

// The sample-rate products a voice needs, formed once per preparation. The
// double products are compared with single-precision values, so each is also
// held as the float bound that gives the same answer for every float.
struct VoiceTiming {
    float sampleRate;      // sr rounded to single precision
    double sampleRateD;    // sr as given
    double maxHz;          // pitch ceiling, 0.43 sr
    float clickSamples;    // 8 ms
    float attackSamples;   // 1.5 ms
    double pulseEnd;       // 12 ms
    float pulseRise;       // 0.8 ms
    float pulseFall;       // 2 ms
    double maxAge;         // 8 s
    float maxHzBound;      // f < maxHz exactly when f < maxHzBound
    float maxHzClamp;      // maxHz rounded, the pitch held at the ceiling
    float pulseEndBound;   // age < pulseEnd exactly when age < pulseEndBound
    float pulseEndSingle;  // pulseEnd rounded, for the fall of the pulse
    float maxAgeBound;     // age > maxAge exactly when age > maxAgeBound
    float tailAge;         // from this age on the click, fade-in and pulse add nothing
};

// One voice's share of a rendered sample.
struct VoiceOutput {
    float kick;
    float pulse;
};

VoiceTiming voiceTimingFor(double sampleRate);

// Entry i is the sine at i / 2048 of a cycle; entry 2048 is the guard point.
void fillSineTable(float* table);

void startKick(KickVoice& voice, const KickModel& model, const HitSettings& hit, float sampleRate);

// The factor Drive applies to the signal before the saturation.
float driveGain(float drivePercent);

// Advances an active voice by one sample; the drive gain is taken per sample.
// Inline: the bank runs it for every slot and sample.
inline VoiceOutput renderVoice(KickVoice& voice, ClickNoise& noise, const float* sineTable, float driveGain,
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

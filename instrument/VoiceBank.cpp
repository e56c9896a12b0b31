// The voice bank slot after slot, for targets without lanes.

#include "instrument/VoiceBank.h"

#include <algorithm>
#include <cmath>

namespace tundrix {

VoiceOutput renderBankScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                             const VoiceTiming& timing) {
    VoiceOutput sum{0.0f, 0.0f};
    for (int slot = 0; slot < kNumVoices; ++slot) {
        if (bank.active[slot] == 0) continue;
        KickVoice voice = bank.voice(slot);
        const VoiceOutput out = renderVoice(voice, noise, sineTable, driveGain, timing);
        bank.set(slot, voice);
        sum.kick += out.kick;
        sum.pulse += out.pulse;
    }
    return sum;
}

namespace {

// Samples from now on that a voice at this age still spends in its head
// (age below the tail age), one more to spare: ages are whole numbers that
// grow by one a sample.
int headSamples(float age, float tailAge) {
    if (!(age < tailAge)) return 0;
    return static_cast<int>(std::ceil(static_cast<double>(tailAge) - static_cast<double>(age))) + 1;
}

// The largest float age that still grows by exactly one a sample.
constexpr float kExactAges = 16777216.0f;  // 2^24

// count samples of a voice past its head (the caller's tailFrom), added to kick, as renderVoice
// gives them, where the stretch allows the leaner loop: the pitch is below
// its ceiling now and so for the whole stretch (the sweep only falls, so
// base + sweep never rises), and the age stays within the longest hit. Only
// the end of the envelope is then left to look at each sample. Returns the
// samples rendered (up to the one where the voice ends), or -1 where the
// stretch does not allow it.
int renderTail(KickVoice& voice, const float* sineTable, float driveGain, const VoiceTiming& timing, float* kick,
               int count) {
    const bool pitchBelowCeiling = voice.baseHz + voice.sweepHz < timing.maxHzBound && voice.sweepHz >= 0.0f &&
                                   voice.sweepDecay >= 0.0f && voice.sweepDecay <= 1.0f;
    const float lastAge = voice.age + static_cast<float>(count);
    if (!pitchBelowCeiling || !(lastAge <= timing.maxAgeBound) || !(lastAge < kExactAges)) return -1;
    const float sampleRate = timing.sampleRate;
    const float baseHz = voice.baseHz;
    const float ampDecay = voice.ampDecay;
    const float sweepDecay = voice.sweepDecay;
    const float velocity = voice.velocity;
    float phase = voice.phase;
    float sweepHz = voice.sweepHz;
    float ampEnv = voice.ampEnv;
    float age = voice.age;
    int n = 0;
    while (n < count) {
        float p = phase + (baseHz + sweepHz) / sampleRate;
        if (p >= 1.0f) p -= 1.0f;
        phase = p;
        const float q = p * 2048.0f;
        const int i = static_cast<int>(q);
        const float s = sineTable[i] + (q - static_cast<float>(i)) * (sineTable[i + 1] - sineTable[i]);
        const float x = velocity * (s * ampEnv) * driveGain;
        kick[n] += kKickWeight * (x / (1.0f + 0.5f * std::fabs(x)));
        ++n;
        age += 1.0f;
        ampEnv = ampEnv * ampDecay;
        sweepHz = sweepHz * sweepDecay;
        if (ampEnv < kVoiceEndLevel) {
            voice.active = false;
            break;
        }
    }
    voice.phase = phase;
    voice.sweepHz = sweepHz;
    voice.ampEnv = ampEnv;
    voice.age = age;
    return n;
}

}  // namespace

void renderBankBlockScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                           const VoiceTiming& timing, float* kick, float* pulse, int count) {
    KickVoice voices[kNumVoices];
    int slots[kNumVoices];
    int sounding = 0;
    int tailFrom = 0;
    for (int slot = 0; slot < kNumVoices; ++slot) {
        if (bank.active[slot] == 0) continue;
        voices[sounding] = bank.voice(slot);
        slots[sounding] = slot;
        ++sounding;
    }
    // A short stretch runs sample by sample: splitting it costs more than it saves.
    if (count < 8) {
        tailFrom = count;
    } else {
        for (int k = 0; k < sounding; ++k) tailFrom = std::max(tailFrom, headSamples(voices[k].age, timing.tailAge));
        tailFrom = std::min(tailFrom, count);
    }
    // Locals, which the stores to kick and pulse cannot alias.
    ClickNoise steps = noise;
    const VoiceTiming local = timing;
    // While a voice is in its head the voices share the noise generator's
    // values, so they run sample by sample.
    for (int n = 0; n < tailFrom; ++n) {
        VoiceOutput sum{0.0f, 0.0f};
        for (int k = 0; k < sounding; ++k) {
            if (!voices[k].active) continue;
            const VoiceOutput out = renderVoice(voices[k], steps, sineTable, driveGain, local);
            sum.kick += out.kick;
            sum.pulse += out.pulse;
        }
        kick[n] = sum.kick;
        pulse[n] = sum.pulse;
    }
    // Past every head they share only the count of generator steps, so each
    // runs alone over the rest of the stretch, in registers, and its samples
    // are added to the sums slot after slot as before. The pulse is over.
    for (int n = tailFrom; n < count; ++n) {
        kick[n] = 0.0f;
        pulse[n] = 0.0f;
    }
    for (int k = 0; k < sounding; ++k) {
        KickVoice voice = voices[k];
        if (!voice.active || tailFrom == count) continue;
        const int rendered = renderTail(voice, sineTable, driveGain, local, kick + tailFrom, count - tailFrom);
        if (rendered >= 0) {
            steps.behind += static_cast<uint64_t>(rendered);
        } else {
            for (int n = tailFrom; n < count && voice.active; ++n) {
                kick[n] += renderVoice(voice, steps, sineTable, driveGain, local).kick;
            }
        }
        voices[k] = voice;
    }
    noise = steps;
    for (int k = 0; k < sounding; ++k) bank.set(slots[k], voices[k]);
}

}  // namespace tundrix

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
        for (int n = tailFrom; n < count && voice.active; ++n) {
            kick[n] += renderVoice(voice, steps, sineTable, driveGain, local).kick;
        }
        voices[k] = voice;
    }
    noise = steps;
    for (int k = 0; k < sounding; ++k) bank.set(slots[k], voices[k]);
}

}  // namespace tundrix

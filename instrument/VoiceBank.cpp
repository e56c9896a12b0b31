// The voice bank slot after slot, for targets without lanes.

#include "instrument/VoiceBank.h"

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

void renderBankBlockScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                           const VoiceTiming& timing, float* kick, float* pulse, int count) {
    KickVoice voices[kNumVoices];
    int slots[kNumVoices];
    int sounding = 0;
    for (int slot = 0; slot < kNumVoices; ++slot) {
        if (bank.active[slot] == 0) continue;
        voices[sounding] = bank.voice(slot);
        slots[sounding] = slot;
        ++sounding;
    }
    for (int n = 0; n < count; ++n) {
        VoiceOutput sum{0.0f, 0.0f};
        for (int k = 0; k < sounding; ++k) {
            if (!voices[k].active) continue;
            const VoiceOutput out = renderVoice(voices[k], noise, sineTable, driveGain, timing);
            sum.kick += out.kick;
            sum.pulse += out.pulse;
        }
        kick[n] = sum.kick;
        pulse[n] = sum.pulse;
    }
    for (int k = 0; k < sounding; ++k) bank.set(slots[k], voices[k]);
}

}  // namespace tundrix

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

}  // namespace tundrix

// Starting and silencing hits: a hit takes the next slot in strict rotation.

#include <algorithm>

#include "instrument/TUNDRIX.h"

namespace tundrix {

void TUNDRIX::triggerKick(float velocity) {
    const int32_t model = std::clamp(choiceIndex(kKick), 0, kNumKickModels - 1);
    const uint32_t slot = voiceCounter % kNumVoices;
    voiceCounter += 1;
    const HitSettings hit{plain(kTune), plain(kDecay), plain(kClick), velocity};
    KickVoice voice = voices.voice(static_cast<int>(slot));
    startKick(voice, kickModels[model], hit, voiceTiming.sampleRate);
    voices.set(static_cast<int>(slot), voice);
}

void TUNDRIX::silenceVoices() {
    for (int32_t& active : voices.active) active = 0;
}

}  // namespace tundrix

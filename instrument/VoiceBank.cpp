// The four-voice bank: hits taken in strict rotation, summed in slot order.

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

VoiceOutput TUNDRIX::renderVoices() {
    if (!voices.anyActive()) return {0.0f, 0.0f};
    const float drive = driveGainNow();
#if defined(__SSE2__)
    // Lanes cost the same for one slot as for four: a lone slot runs alone.
    if (voices.activeCount() > 1) return renderBankLanes(voices, noiseState, sineTable, drive, laneTiming);
    return renderBankScalar(voices, noiseState, sineTable, drive, voiceTiming);
#else
    return renderBankScalar(voices, noiseState, sineTable, drive, voiceTiming);
#endif
}

void TUNDRIX::silenceVoices() {
    for (int32_t& active : voices.active) active = 0;
}

}  // namespace tundrix

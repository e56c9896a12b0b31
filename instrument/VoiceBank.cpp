// The four-voice bank: hits taken in strict rotation, summed in slot order.

#include <algorithm>

#include "instrument/TUNDRIX.h"

namespace tundrix {

void TUNDRIX::triggerKick(float velocity) {
    const int32_t model = std::clamp(choiceIndex(kKick), 0, kNumKickModels - 1);
    const uint32_t slot = voiceCounter % kNumVoices;
    voiceCounter += 1;
    const HitSettings hit{plain(kTune), plain(kDecay), plain(kClick), velocity};
    startKick(voices[slot], kickModels[model], hit, voiceTiming.sampleRate);
}

VoiceOutput TUNDRIX::renderVoices() {
    VoiceOutput sum{0.0f, 0.0f};
    const float drive = driveGainNow();
    for (KickVoice& voice : voices) {
        if (!voice.active) continue;
        const VoiceOutput out = renderVoice(voice, noiseState, sineTable, drive, voiceTiming);
        sum.kick += out.kick;
        sum.pulse += out.pulse;
    }
    return sum;
}

void TUNDRIX::silenceVoices() {
    for (KickVoice& voice : voices) voice.active = false;
}

}  // namespace tundrix

#pragma once
// The four voices of the kick bank, held field by field so that one
// operation can serve all four slots.

#include <cstdint>

#include "instrument/KickVoice.h"

namespace tundrix {

struct VoiceBank {
    alignas(16) float phase[kNumVoices] = {};
    alignas(16) float baseHz[kNumVoices] = {50.0f, 50.0f, 50.0f, 50.0f};
    alignas(16) float sweepHz[kNumVoices] = {};
    alignas(16) float ampEnv[kNumVoices] = {};
    alignas(16) float ampDecay[kNumVoices] = {};
    alignas(16) float sweepDecay[kNumVoices] = {};
    alignas(16) float age[kNumVoices] = {};
    alignas(16) float noise[kNumVoices] = {};
    alignas(16) float velocity[kNumVoices] = {1.0f, 1.0f, 1.0f, 1.0f};
    alignas(16) float click[kNumVoices] = {};
    alignas(16) int32_t active[kNumVoices] = {};  // all bits set while the slot sounds

    KickVoice voice(int slot) const {
        return {phase[slot], baseHz[slot], sweepHz[slot],  ampEnv[slot], ampDecay[slot],   sweepDecay[slot],
                age[slot],   noise[slot],  velocity[slot], click[slot],  active[slot] != 0};
    }
    void set(int slot, const KickVoice& voice) {
        phase[slot] = voice.phase;
        baseHz[slot] = voice.baseHz;
        sweepHz[slot] = voice.sweepHz;
        ampEnv[slot] = voice.ampEnv;
        ampDecay[slot] = voice.ampDecay;
        sweepDecay[slot] = voice.sweepDecay;
        age[slot] = voice.age;
        noise[slot] = voice.noise;
        velocity[slot] = voice.velocity;
        click[slot] = voice.click;
        active[slot] = voice.active ? -1 : 0;
    }
    bool anyActive() const { return (active[0] | active[1] | active[2] | active[3]) != 0; }
    int activeCount() const { return -(active[0] + active[1] + active[2] + active[3]); }
};

// The voice timing with each value repeated for the four lanes.
struct LaneTiming {
    alignas(16) float sampleRate[kNumVoices];
    alignas(16) float maxHzBound[kNumVoices];
    alignas(16) float maxHzClamp[kNumVoices];
    alignas(16) float clickSamples[kNumVoices];
    alignas(16) float attackSamples[kNumVoices];
    alignas(16) float pulseRise[kNumVoices];
    alignas(16) float pulseFall[kNumVoices];
    alignas(16) float pulseEndBound[kNumVoices];
    alignas(16) float pulseEndSingle[kNumVoices];
    alignas(16) float maxAgeBound[kNumVoices];
    alignas(16) float tailAge[kNumVoices];
};

LaneTiming laneTimingFor(const VoiceTiming& timing);

// Advances every active slot by one sample, slot after slot, and sums them
// in slot order.
VoiceOutput renderBankScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                             const VoiceTiming& timing);

#if defined(__SSE2__)
// The same, bit for bit, with the four slots in the lanes of SSE2 registers.
VoiceOutput renderBankLanes(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                            const LaneTiming& timing);
#endif

}  // namespace tundrix

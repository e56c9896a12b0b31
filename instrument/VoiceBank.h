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

// The most samples one bank call renders.
constexpr int kBankBlock = 64;

// Advances every active slot by one sample, slot after slot, and sums them
// in slot order.
VoiceOutput renderBankScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                             const VoiceTiming& timing);

// count samples (1..kBankBlock) of the bank with no hit starting among them:
// kick[n] and pulse[n] are the sums of sample n, bit for bit those of
// renderBankScalar called count times. The voices are held in locals for the
// whole stretch.
void renderBankBlockScalar(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                           const VoiceTiming& timing, float* kick, float* pulse, int count);

#if defined(__SSE2__) || defined(__aarch64__)
#define TUNDRIX_BANK_LANES 1
// The same with the four slots in the lanes of vector registers: SSE2 on
// x86-64, Advanced SIMD on 64-bit ARM.
void renderBankBlockLanes(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                          const VoiceTiming& timing, float* kick, float* pulse, int count);
#endif

// The block renderer the target runs.
inline void renderBankBlock(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                            const VoiceTiming& timing, float* kick, float* pulse, int count) {
#if defined(TUNDRIX_BANK_LANES)
    renderBankBlockLanes(bank, noise, sineTable, driveGain, timing, kick, pulse, count);
#else
    renderBankBlockScalar(bank, noise, sineTable, driveGain, timing, kick, pulse, count);
#endif
}

}  // namespace tundrix

#pragma once
// One voice of the kick bank: a sine falling from base + sweep to base, with
// a decaying amplitude, a burst of coloured noise (the click) and a fade-in.

#include <cstdint>

namespace tundrix {

// One row of the model table.
struct KickModel {
    float baseHz;   // where the pitch settles
    float decayMs;  // 60 dB amplitude fall at Decay 100 %
    float sweepHz;  // extra pitch at the onset
    float sweepMs;  // 60 dB fall of the sweep
    float click;    // click level at Click 35 %
};

constexpr int kNumKickModels = 10;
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

}  // namespace tundrix

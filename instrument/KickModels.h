#pragma once
// The ten kick models: the name a host shows and the numbers a hit starts from.

namespace tundrix {

struct KickModel {
    const char* name;
    float baseHz;   // where the pitch settles
    float decayMs;  // 60 dB amplitude fall at Decay 100 %
    float sweepHz;  // extra pitch at the onset
    float sweepMs;  // 60 dB fall of the sweep
    float click;    // click level at Click 35 %
};

constexpr int kNumKickModels = 10;

extern const KickModel kickModels[kNumKickModels];

}  // namespace tundrix

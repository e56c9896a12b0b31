// The model table; the Kick choice lists the models in this order.

#include "instrument/KickModels.h"

namespace tundrix {

// One model to a row.
// clang-format off
const KickModel kickModels[kNumKickModels] = {
    {"808 Soft Sub", 50.0f, 450.0f, 90.0f, 30.0f, 0.06f},
    {"808 Deep", 43.0f, 850.0f, 75.0f, 34.0f, 0.04f},
    {"808 Tight", 55.0f, 220.0f, 130.0f, 18.0f, 0.18f},
    {"808 Long", 47.0f, 1300.0f, 70.0f, 38.0f, 0.04f},
    {"808 Driven", 52.0f, 520.0f, 170.0f, 23.0f, 0.16f},
    {"909 Classic", 56.0f, 270.0f, 140.0f, 16.0f, 0.40f},
    {"909 Punch", 63.0f, 180.0f, 180.0f, 10.0f, 0.50f},
    {"909 Deep", 48.0f, 380.0f, 115.0f, 21.0f, 0.25f},
    {"909 Hard", 62.0f, 240.0f, 240.0f, 8.0f, 0.60f},
    {"909 Snap", 58.0f, 120.0f, 160.0f, 14.0f, 0.55f},
};
// clang-format on

}  // namespace tundrix

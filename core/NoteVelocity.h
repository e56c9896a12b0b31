#pragma once
// A note-on's velocity, 0 to 1 in the formats that send it so, as the 7-bit
// MIDI value: hosts send MIDI velocity v as v / 127, and v * 127 rounded half
// away from zero gives v back for every v. Beyond the range it is clamped; a
// velocity that is not a number counts as 0, which, as in MIDI, starts no hit.

#include <cmath>
#include <cstdint>

namespace mpc {

inline uint8_t midiVelocity(float velocity) {
    if (!(velocity > 0.0f)) return 0;
    if (velocity >= 1.0f) return 127;
    return static_cast<uint8_t>(std::lround(velocity * 127.0f));
}

}  // namespace mpc

#pragma once
// What every adapter does with a block's short MIDI messages: the message
// size taken from the status byte, and the order by frame.

#include <cstdint>

#include "core/ProcessContext.h"

namespace mpc {

inline uint8_t midiMessageSize(uint8_t status) {
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status >= 0xF0) return 1;
    if (status >= 0xC0 && status <= 0xDF) return 2;
    return 3;
}

// Stable, and linear when the host delivers events in order.
inline void sortByFrame(MidiMessage* messages, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        const MidiMessage message = messages[i];
        int32_t j = i;
        while (j > 0 && messages[j - 1].frame > message.frame) {
            messages[j] = messages[j - 1];
            --j;
        }
        messages[j] = message;
    }
}

}  // namespace mpc

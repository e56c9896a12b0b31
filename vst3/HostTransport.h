#pragma once
// The host's ProcessContext of each block as the framework's host position,
// which its transport follows between blocks and within a block split at
// parameter changes. Hosts round what they send in VST 3 too; where a host
// gives its position and tempo exactly, each block starts at the position
// the host gave, as in the VST 2.4 module.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/PositionFollower.h"
#include "vst3/abi/ProcessorInterfaces.h"

namespace mpc::vst3 {

// The position the host's record at `record` means, in quarter notes
// throughout: the format counts its tempo and position in quarter notes,
// whatever the meter. Only the fields it takes are read, each through memcpy.
inline HostPosition hostPositionAt(const void* record) {
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    uint32_t state;
    std::memcpy(&state, bytes + offsetof(ProcessContext, state), sizeof state);
    TSamples frame;
    std::memcpy(&frame, bytes + offsetof(ProcessContext, projectTimeSamples), sizeof frame);
    HostPosition position;
    position.hasSpeed = true;
    position.speed = (state & kPlaying) != 0 ? 1.0 : 0.0;
    position.hasFrame = true;
    position.frame = static_cast<double>(frame);
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    if ((state & kProjectTimeMusicValid) != 0) {
        TQuarterNotes beat;
        std::memcpy(&beat, bytes + offsetof(ProcessContext, projectTimeMusic), sizeof beat);
        if (std::isfinite(beat)) {
            position.hasBeat = true;
            position.beat = beat;
        }
    }
    if ((state & kTempoValid) != 0) {
        double tempo;
        std::memcpy(&tempo, bytes + offsetof(ProcessContext, tempo), sizeof tempo);
        if (std::isfinite(tempo)) {
            position.hasBeatsPerMinute = true;
            position.beatsPerMinute = tempo;
        }
    }
    if ((state & kTimeSigValid) != 0) {
        int32_t meter[2];
        std::memcpy(meter, bytes + offsetof(ProcessContext, timeSigNumerator), sizeof meter);
        if (meter[0] > 0 && meter[1] > 0) {
            position.hasBeatsPerBar = true;
            position.beatsPerBar = meter[0] * 4.0 / meter[1];
        }
    }
    return position;
}

inline HostPosition hostPositionOf(const ProcessContext& record) {
    return hostPositionAt(&record);
}

}  // namespace mpc::vst3

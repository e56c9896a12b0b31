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

// The sample position as a double, the same value as the conversion gives:
// a 32-bit target converts a 64-bit integer in a library routine, where its
// two halves convert exactly in an instruction each, and their sum, rounded
// once, is the nearest double to the whole.
inline double frameAsDouble(int64_t frame) {
    if (sizeof(void*) >= 8) return static_cast<double>(frame);
    const uint64_t bits = static_cast<uint64_t>(frame);
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(static_cast<uint32_t>(bits));
}

// The position the host's record at `record` means, in quarter notes
// throughout: the format counts its tempo and position in quarter notes,
// whatever the meter. Only the fields it takes are read, each through
// memcpy; every field of position the record decides is written, the rest
// (bar and grain, which the format has not) left as they are, so that a
// position kept from block to block is not formed again whole.
inline void readHostPosition(const void* record, HostPosition& position) {
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    uint32_t state;
    std::memcpy(&state, bytes + offsetof(ProcessContext, state), sizeof state);
    TSamples frame;
    std::memcpy(&frame, bytes + offsetof(ProcessContext, projectTimeSamples), sizeof frame);
    position.hasSpeed = true;
    position.speed = (state & kPlaying) != 0 ? 1.0 : 0.0;
    position.hasFrame = true;
    position.frame = frameAsDouble(frame);
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    TQuarterNotes beat = 0.0;
    if ((state & kProjectTimeMusicValid) != 0) {
        std::memcpy(&beat, bytes + offsetof(ProcessContext, projectTimeMusic), sizeof beat);
    }
    position.hasBeat = (state & kProjectTimeMusicValid) != 0 && std::isfinite(beat);
    position.beat = position.hasBeat ? beat : 0.0;
    double tempo = 120.0;
    if ((state & kTempoValid) != 0) std::memcpy(&tempo, bytes + offsetof(ProcessContext, tempo), sizeof tempo);
    position.hasBeatsPerMinute = (state & kTempoValid) != 0 && std::isfinite(tempo);
    position.beatsPerMinute = position.hasBeatsPerMinute ? tempo : 120.0;
    int32_t meter[2] = {0, 0};
    if ((state & kTimeSigValid) != 0) {
        std::memcpy(meter, bytes + offsetof(ProcessContext, timeSigNumerator), sizeof meter);
    }
    position.hasBeatsPerBar = meter[0] > 0 && meter[1] > 0;
    position.beatsPerBar = position.hasBeatsPerBar ? meter[0] * 4.0 / meter[1] : 4.0;
}

// What of a host's record decides a position but for its beat and frame:
// the state's bits that say what it gives, and the tempo and meter words as
// they stand, given or not. Two records alike in these give positions of the
// same figures; records that differ only in words they do not give are
// followed as any other record, to the same bits.
struct RecordFigures {
    uint32_t state = 0;
    uint64_t tempoBits = 0;
    uint64_t meterBits = 0;
};

constexpr uint32_t kFigureBits = kPlaying | kProjectTimeMusicValid | kTempoValid | kTimeSigValid;
// A state no record's figures have: figures held so are like no record's.
constexpr uint32_t kNoFigures = ~kFigureBits;
static_assert(offsetof(ProcessContext, timeSigDenominator) == offsetof(ProcessContext, timeSigNumerator) + 4,
              "the meter is one word");

inline RecordFigures figuresOf(const void* record) {
    const unsigned char* bytes = static_cast<const unsigned char*>(record);
    RecordFigures figures;
    std::memcpy(&figures.state, bytes + offsetof(ProcessContext, state), sizeof figures.state);
    figures.state &= kFigureBits;
    std::memcpy(&figures.tempoBits, bytes + offsetof(ProcessContext, tempo), sizeof figures.tempoBits);
    std::memcpy(&figures.meterBits, bytes + offsetof(ProcessContext, timeSigNumerator), sizeof figures.meterBits);
    return figures;
}

// Word by word, without a branch between them.
inline bool sameFigures(const RecordFigures& a, const RecordFigures& b) {
    return ((a.state ^ b.state) | (a.tempoBits ^ b.tempoBits) | (a.meterBits ^ b.meterBits)) == 0;
}

inline HostPosition hostPositionOf(const ProcessContext& record) {
    HostPosition position;
    readHostPosition(&record, position);
    return position;
}

}  // namespace mpc::vst3

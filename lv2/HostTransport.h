#pragma once
// The host's transport as LV2 hosts tell it: time:Position updates that
// carry any subset of their properties, with the frames between two updates
// advanced here. Everything is kept in double precision.

#include <cstdint>

#include "core/ProcessContext.h"

namespace mpc::lv2 {

// One time:Position object, read from the host's atoms; a flag is false when
// the object did not carry that property.
struct PositionUpdate {
    bool hasFrame = false, hasSpeed = false, hasBar = false, hasBarBeat = false, hasBeat = false;
    bool hasBeatsPerBar = false, hasBeatUnit = false, hasBeatsPerMinute = false;
    double frame = 0.0, speed = 0.0, bar = 0.0, barBeat = 0.0, beat = 0.0;
    double beatsPerBar = 4.0, beatUnit = 4.0, beatsPerMinute = 120.0;
};

class HostTransport {
public:
    // Nothing known, as before the first update.
    void reset() { *this = HostTransport(); }
    void apply(const PositionUpdate& update, double sampleRate);
    // The transport fields of a context for a block that starts now.
    void fill(ProcessContext& context, double sampleRate) const;
    void advance(int64_t frames) { elapsed += frames; }

    // Quarter notes per minute: the tempo counts beats of the beat unit. An
    // unknown tempo counts as 120.
    double quarterTempo() const { return tempoKnown ? beatsPerMinute * 4.0 / beatUnit : 120.0; }

private:
    double quarterNotes(double sampleRate) const;
    double samplePosition() const;
    // The current position becomes the anchor that later frames count from.
    void reanchor(double sampleRate);

    bool known = false;
    bool positionKnown = false, frameKnown = false, tempoKnown = false, meterKnown = false;
    double speed = 0.0;
    double beatsPerMinute = 120.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
    double anchorQuarters = 0.0;
    double anchorFrame = 0.0;
    int64_t elapsed = 0;  // frames since the anchor
};

}  // namespace mpc::lv2

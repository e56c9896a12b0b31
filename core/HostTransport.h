#pragma once
// A host's transport as an adapter follows it through a call: the positions
// its host sends, at the frames they hold from, the frames rendered between
// them, and the transport fields of each block's context. Every adapter
// keeps one; the segment loop (core/SegmentLoop.h) drives it.

#include <cstdint>

#include "core/PositionFollower.h"
#include "core/ProcessContext.h"

namespace mpc {

class HostTransport {
public:
    // Nothing known, as before the first position: a host that gives none
    // has no transport.
    void reset() { resetFollower(follower); }
    void apply(const HostPosition& position, double sampleRate) { followPosition(follower, position, sampleRate); }
    // For a host whose record holds the figures of the last position but for
    // its beat and frame (followBeatAndFrame in core/PositionFollower.h);
    // false, nothing changed, where the full path must decide, which is then
    // applyFully's.
    bool applyBeatAndFrame(double beat, double frame, double grainBeats, double sampleRate) {
        return followBeatAndFrame(follower, beat, frame, grainBeats, sampleRate);
    }
    void applyFully(const HostPosition& position, double sampleRate) {
        followPositionFully(follower, position, sampleRate);
    }
    // The transport fields of a context for a block that starts now (those
    // the instrument plays to: core/PositionFollower.h).
    void fill(ProcessContext& context, double sampleRate) const { fillTransport(follower, context, sampleRate); }
    void advance(int64_t frames) { advanceFollower(follower, frames); }
    // The meter so far, for a host whose positions read differently by it.
    double beatsPerBar() const { return follower.beatsPerBar; }

private:
    PositionFollower follower;
};

}  // namespace mpc

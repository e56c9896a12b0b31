#pragma once
// The host's transport records into the framework's position follower: the
// block's record at its first frame and transport events within it. Beats
// come in fixed point (round(beats * 2^31)), which is exact where the host's
// position is; hosts that round further are followed through their rounding.

#include <cstdint>

#include "clap/abi/Events.h"
#include "core/PositionFollower.h"
#include "core/ProcessContext.h"

namespace mpc::clap {

// What a record means, in quarter notes: the format counts its beats and
// tempo in quarter notes whatever the meter. Fields whose flag is clear are
// left out, whatever they hold.
HostPosition hostPositionOf(const TransportEvent& record, double sampleRate);

class HostTransport {
public:
    void reset() { resetFollower(follower); }
    void apply(const HostPosition& position, double sampleRate) { followPosition(follower, position, sampleRate); }
    void fill(ProcessContext& context, double sampleRate) const { fillTransport(follower, context, sampleRate); }
    void advance(int64_t frames) { advanceFollower(follower, frames); }

private:
    PositionFollower follower;
};

}  // namespace mpc::clap

#pragma once
// The host's ProcessContext of each block into the framework's position
// follower, which counts the frames between blocks and within a block split
// at parameter changes. Hosts round what they send in VST 3 too; where a
// host gives its position and tempo exactly, each block starts at the
// position the host gave, as in the VST 2.4 module.

#include <cstdint>

#include "core/PositionFollower.h"
#include "core/ProcessContext.h"
#include "vst3/abi/ProcessorInterfaces.h"

namespace mpc::vst3 {

// The position the host's record means, in quarter notes throughout: the
// format counts its tempo and position in quarter notes, whatever the meter.
HostPosition hostPositionOf(const ProcessContext& record);

class HostTransport {
public:
    // Nothing known, as before the first block.
    void reset() { resetFollower(follower); }
    // The host's record for the next block, read whole. A host that gives
    // none has no transport, as a VST 2.4 host that answers no time info.
    void begin(const ProcessContext* host, double sampleRate);
    // The transport fields of a context for the part of the block that starts now.
    void fill(mpc::ProcessContext& context, double sampleRate) const { fillTransport(follower, context, sampleRate); }
    void advance(int64_t frames) { advanceFollower(follower, frames); }

private:
    PositionFollower follower;
};

}  // namespace mpc::vst3

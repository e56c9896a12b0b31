#pragma once
// The host's ProcessContext of each block as the framework's host position,
// which its transport follows between blocks and within a block split at
// parameter changes. Hosts round what they send in VST 3 too; where a host
// gives its position and tempo exactly, each block starts at the position
// the host gave, as in the VST 2.4 module.

#include <cstdint>

#include "core/PositionFollower.h"
#include "vst3/abi/ProcessorInterfaces.h"

namespace mpc::vst3 {

// The position the host's record means, in quarter notes throughout: the
// format counts its tempo and position in quarter notes, whatever the meter.
HostPosition hostPositionOf(const ProcessContext& record);

}  // namespace mpc::vst3

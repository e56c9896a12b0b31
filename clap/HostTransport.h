#pragma once
// The host's transport records as the framework's host position: the
// block's record at its first frame and transport events within it, which
// the framework's transport follows. Beats come in fixed point
// (round(beats * 2^31)), which is exact where the host's position is; hosts
// that round further are followed through their rounding.

#include "clap/abi/Events.h"
#include "core/PositionFollower.h"

namespace mpc::clap {

// What a host's record means, in quarter notes: the format counts its beats
// and tempo in quarter notes whatever the meter. Fields whose flag is clear
// are left out, whatever they hold; only the fields used are read.
HostPosition hostPositionOf(const TransportEvent* record, double sampleRate);

}  // namespace mpc::clap

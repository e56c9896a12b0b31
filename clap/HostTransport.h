#pragma once
// The host's transport records as the framework's host position: the
// block's record at its first frame and transport events within it, which
// the framework's transport follows. Beats come in fixed point
// (round(beats * 2^31)), which is exact where the host's position is; hosts
// that round further are followed through their rounding.

#include "clap/abi/Events.h"
#include "core/HostTransport.h"
#include "core/PositionFollower.h"

namespace mpc::clap {

// What a host's record means, in quarter notes: the format counts its beats
// and tempo in quarter notes whatever the meter. Fields whose flag is clear
// are left out, whatever they hold; only the fields used are read.
HostPosition hostPositionOf(const TransportEvent* record, double sampleRate);

// The figures of the last block record a transport followed (its flags,
// tempo and meter as sent), valid where it gave a beat and a frame and
// nothing else was applied since.
struct HeldFigures {
    bool valid = false;
    uint32_t flags = 0;
    double tempo = 0.0;
    uint16_t tsigNum = 0;
    uint16_t tsigDenom = 0;
};

// Follows a block's record: from its beat and frame alone where its figures
// are the held ones and the follower can take them so, else as
// hostPositionOf has it. The held figures become the record's.
void followRecord(HostTransport& transport, HeldFigures& held, const TransportEvent* record, double sampleRate);

}  // namespace mpc::clap

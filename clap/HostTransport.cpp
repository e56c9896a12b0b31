#include "clap/HostTransport.h"

#include <cmath>

namespace mpc::clap {

HostPosition hostPositionOf(const TransportEvent& record, double sampleRate) {
    HostPosition position;
    position.hasSpeed = true;
    position.speed = (record.flags & kTransportIsPlaying) != 0 ? 1.0 : 0.0;
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    if ((record.flags & kTransportHasBeatsTimeline) != 0) {
        position.hasBeat = true;
        position.beat = static_cast<double>(record.songPosBeats) / kBeatTimeFactor;
    }
    if ((record.flags & kTransportHasSecondsTimeline) != 0) {
        position.hasFrame = true;
        position.frame = static_cast<double>(record.songPosSeconds) / kSecTimeFactor * sampleRate;
    }
    if ((record.flags & kTransportHasTempo) != 0 && std::isfinite(record.tempo)) {
        position.hasBeatsPerMinute = true;
        position.beatsPerMinute = record.tempo;
    }
    if ((record.flags & kTransportHasTimeSignature) != 0 && record.tsigNum > 0 && record.tsigDenom > 0) {
        position.hasBeatsPerBar = true;
        position.beatsPerBar = record.tsigNum * 4.0 / record.tsigDenom;
    }
    return position;
}

}  // namespace mpc::clap

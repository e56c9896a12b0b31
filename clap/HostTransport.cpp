#include "clap/HostTransport.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace mpc::clap {

HostPosition hostPositionOf(const TransportEvent* record, double sampleRate) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes + offsetof(TransportEvent, flags), sizeof flags);
    HostPosition position;
    position.hasSpeed = true;
    position.speed = (flags & kTransportIsPlaying) != 0 ? 1.0 : 0.0;
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    if ((flags & kTransportHasBeatsTimeline) != 0) {
        BeatTime beats = 0;
        std::memcpy(&beats, bytes + offsetof(TransportEvent, songPosBeats), sizeof beats);
        position.hasBeat = true;
        position.beat = static_cast<double>(beats) / kBeatTimeFactor;
    }
    if ((flags & kTransportHasSecondsTimeline) != 0) {
        SecTime seconds = 0;
        std::memcpy(&seconds, bytes + offsetof(TransportEvent, songPosSeconds), sizeof seconds);
        position.hasFrame = true;
        position.frame = static_cast<double>(seconds) / kSecTimeFactor * sampleRate;
    }
    if ((flags & kTransportHasTempo) != 0) {
        double tempo = 0.0;
        std::memcpy(&tempo, bytes + offsetof(TransportEvent, tempo), sizeof tempo);
        if (std::isfinite(tempo)) {
            position.hasBeatsPerMinute = true;
            position.beatsPerMinute = tempo;
        }
    }
    if ((flags & kTransportHasTimeSignature) != 0) {
        uint16_t numerator = 0;
        uint16_t denominator = 0;
        std::memcpy(&numerator, bytes + offsetof(TransportEvent, tsigNum), sizeof numerator);
        std::memcpy(&denominator, bytes + offsetof(TransportEvent, tsigDenom), sizeof denominator);
        if (numerator > 0 && denominator > 0) {
            position.hasBeatsPerBar = true;
            position.beatsPerBar = numerator * 4.0 / denominator;
        }
    }
    return position;
}

}  // namespace mpc::clap

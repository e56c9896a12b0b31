#include "clap/HostTransport.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace mpc::clap {

namespace {

// A fixed-point count as the conversion to double gives it: both halves and
// the high half's scaling are exact, so their sum is the count rounded once.
// On 32-bit ARM the conversion is a library call; this is a few instructions.
double countAsDouble(int64_t count) {
#if defined(__arm__)
    const int32_t high = static_cast<int32_t>(count >> 32);
    const uint32_t low = static_cast<uint32_t>(count);
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
#else
    return static_cast<double>(count);
#endif
}

}  // namespace

// Every field is formed first and the position made in one step, each field
// written once (a position built up field by field is cleared first).
HostPosition hostPositionOf(const TransportEvent* record, double sampleRate) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes + offsetof(TransportEvent, flags), sizeof flags);
    const HostPosition unknown;
    const bool hasBeat = (flags & kTransportHasBeatsTimeline) != 0;
    double beat = unknown.beat;
    if (hasBeat) {
        BeatTime beats = 0;
        std::memcpy(&beats, bytes + offsetof(TransportEvent, songPosBeats), sizeof beats);
        beat = countAsDouble(beats) / kBeatTimeFactor;
    }
    const bool hasFrame = (flags & kTransportHasSecondsTimeline) != 0;
    double frame = unknown.frame;
    if (hasFrame) {
        SecTime seconds = 0;
        std::memcpy(&seconds, bytes + offsetof(TransportEvent, songPosSeconds), sizeof seconds);
        frame = countAsDouble(seconds) / kSecTimeFactor * sampleRate;
    }
    bool hasTempo = false;
    double tempo = unknown.beatsPerMinute;
    if ((flags & kTransportHasTempo) != 0) {
        double sent = 0.0;
        std::memcpy(&sent, bytes + offsetof(TransportEvent, tempo), sizeof sent);
        if (std::isfinite(sent)) {
            hasTempo = true;
            tempo = sent;
        }
    }
    bool hasMeter = false;
    double beatsPerBar = unknown.beatsPerBar;
    if ((flags & kTransportHasTimeSignature) != 0) {
        uint16_t numerator = 0;
        uint16_t denominator = 0;
        std::memcpy(&numerator, bytes + offsetof(TransportEvent, tsigNum), sizeof numerator);
        std::memcpy(&denominator, bytes + offsetof(TransportEvent, tsigDenom), sizeof denominator);
        if (numerator > 0 && denominator > 0) {
            hasMeter = true;
            beatsPerBar = numerator * 4.0 / denominator;
        }
    }
    const double speed = (flags & kTransportIsPlaying) != 0 ? 1.0 : 0.0;
    // hasFrame, hasSpeed, hasBeat, hasBar, hasBeatsPerMinute, hasBeatsPerBar, hasBeatUnit,
    // frame, speed, beat, bar, barBeat, beatsPerMinute, beatsPerBar, beatUnit (quarter notes), grainBeats
    return HostPosition{hasFrame, true, hasBeat,     false,           hasTempo, hasMeter,    true, frame,
                        speed,    beat, unknown.bar, unknown.barBeat, tempo,    beatsPerBar, 4.0,  unknown.grainBeats};
}

void followRecord(HostTransport& transport, HeldFigures& held, const TransportEvent* record, double sampleRate) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    HeldFigures figures;
    std::memcpy(&figures.flags, bytes + offsetof(TransportEvent, flags), sizeof figures.flags);
    std::memcpy(&figures.tempo, bytes + offsetof(TransportEvent, tempo), sizeof figures.tempo);
    std::memcpy(&figures.tsigNum, bytes + offsetof(TransportEvent, tsigNum), sizeof figures.tsigNum);
    std::memcpy(&figures.tsigDenom, bytes + offsetof(TransportEvent, tsigDenom), sizeof figures.tsigDenom);
    constexpr uint32_t kBeatAndFrame = kTransportHasBeatsTimeline | kTransportHasSecondsTimeline;
    figures.valid = (figures.flags & kBeatAndFrame) == kBeatAndFrame;
    const bool alike = held.valid && figures.flags == held.flags && figures.tempo == held.tempo &&
                       figures.tsigNum == held.tsigNum && figures.tsigDenom == held.tsigDenom;
    held = figures;
    if (alike) {
        BeatTime beats = 0;
        SecTime seconds = 0;
        std::memcpy(&beats, bytes + offsetof(TransportEvent, songPosBeats), sizeof beats);
        std::memcpy(&seconds, bytes + offsetof(TransportEvent, songPosSeconds), sizeof seconds);
        const double beat = countAsDouble(beats) / kBeatTimeFactor;
        const double frame = countAsDouble(seconds) / kSecTimeFactor * sampleRate;
        if (transport.applyBeatAndFrame(beat, frame, 0.0, sampleRate)) return;
    }
    transport.apply(hostPositionOf(record, sampleRate), sampleRate);
}

}  // namespace mpc::clap

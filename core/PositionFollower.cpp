// Following a host's positions through its rounding.

#include "core/PositionFollower.h"

#include <cmath>

namespace mpc {

namespace {

// A meter or tempo figure the arithmetic can use.
bool usable(double value) {
    return value > 0.0 && value <= 1.0e6;
}

double framesNow(const PositionFollower& f) {
    return f.anchorFrame + static_cast<double>(f.elapsed) * f.speed;
}

// The current count becomes the anchor that later frames count from.
void reanchor(PositionFollower& f, double sampleRate) {
    f.anchorQuarters = quarterNotesNow(f, sampleRate);
    f.anchorFrame = framesNow(f);
    f.elapsed = 0;
}

}  // namespace

void resetFollower(PositionFollower& follower) {
    follower = PositionFollower();
}

double quarterTempo(const PositionFollower& f) {
    return f.tempoKnown ? f.beatsPerMinute * 4.0 / f.beatUnit : 120.0;
}

double quarterNotesNow(const PositionFollower& f, double sampleRate) {
    return f.anchorQuarters + static_cast<double>(f.elapsed) * f.speed * quarterTempo(f) / (60.0 * sampleRate);
}

void followPosition(PositionFollower& f, const HostPosition& p, double sampleRate) {
    // The frames so far count at the old speed and tempo.
    reanchor(f, sampleRate);
    const PositionFollower before = f;
    f.known = true;
    if (p.hasSpeed && std::isfinite(p.speed)) f.speed = p.speed;
    if (p.hasBeatsPerMinute && usable(p.beatsPerMinute)) {
        f.beatsPerMinute = p.beatsPerMinute;
        f.tempoKnown = true;
    }
    if (p.hasBeatUnit && usable(p.beatUnit)) f.beatUnit = p.beatUnit;
    if (p.hasBeatsPerBar && usable(p.beatsPerBar)) {
        f.beatsPerBar = p.beatsPerBar;
        f.meterKnown = true;
    }
    const bool frameGiven = p.hasFrame && std::isfinite(p.frame);
    if (frameGiven) {
        f.anchorFrame = p.frame;
        f.frameKnown = true;
    }

    double beats = 0.0;
    if (p.hasBeat && std::isfinite(p.beat)) {
        beats = p.beat;
    } else if (p.hasBar && std::isfinite(p.bar) && std::isfinite(p.barBeat)) {
        beats = p.bar * f.beatsPerBar + p.barBeat;
    } else {
        return;  // no musical position: the count goes on
    }
    const double sent = beats * 4.0 / f.beatUnit;
    const double quartersPerBeat = 4.0 / f.beatUnit;
    const double framesPerQuarter = 60.0 * sampleRate / quarterTempo(f);
    const bool steady = before.positionKnown && before.speed > 0.0 && f.speed == before.speed &&
                        f.tempoKnown == before.tempoKnown && f.beatsPerMinute == before.beatsPerMinute &&
                        f.beatUnit == before.beatUnit && f.beatsPerBar == before.beatsPerBar;
    const double off = std::fabs(sent - before.anchorQuarters);
    f.positionKnown = true;
    if (steady && off * framesPerQuarter <= kAgreeingFrames) {
        f.anchorQuarters = sent;
        return;
    }
    if (steady && off <= kRoundingBeats * quartersPerBeat) return;  // rounding: the count goes on

    // A new anchor. A host at one tempo since its frame 0 has its position at
    // the frame exactly; where that lies within the host's rounding of what it
    // sent, it is the position the host meant.
    f.anchorQuarters = sent;
    if (frameGiven && f.tempoKnown) {
        const double fromFrame = p.frame / framesPerQuarter;
        const double apart = std::fabs(fromFrame - sent);
        if (apart * framesPerQuarter > kAgreeingFrames && apart <= kRoundingBeats * quartersPerBeat) {
            f.anchorQuarters = fromFrame;
        }
    }
}

void fillTransport(const PositionFollower& f, ProcessContext& context, double sampleRate) {
    context.hasTransport = f.known;
    // A transport that runs backwards plays no steps, nor one with no
    // musical position.
    context.playing = f.known && f.positionKnown && f.speed > 0.0;
    context.tempoValid = f.tempoKnown;
    // At another speed than 1 the beats pass at that speed: the tempo the
    // plug-in counts with between two blocks is the one it hears.
    context.tempo = context.playing ? quarterTempo(f) * f.speed : quarterTempo(f);
    context.ppqValid = f.positionKnown;
    context.ppqPosition = f.positionKnown ? quarterNotesNow(f, sampleRate) : 0.0;
}

}  // namespace mpc

// Following a host's positions through its rounding.

#include "core/PositionFollower.h"

#include <cmath>

namespace mpc {

namespace {

// A figure a host rounded: a whole number of 1/15360 beat, which every tick
// grid of these hosts divides (to within the fixed point of a format that
// carries beats in 2^31ths), or the value of a float.
bool looksRounded(double beats) {
    if (!(std::fabs(beats) < 1.0e15)) return false;
    const double ticks = beats * 15360.0;
    if (std::fabs(ticks - std::round(ticks)) <= 1.0e-4 + std::fabs(ticks) * 1.0e-13) return true;
    return static_cast<double>(static_cast<float>(beats)) == beats;
}

// The current count becomes the anchor that later frames count from.
void reanchor(PositionFollower& f, double sampleRate) {
    f.anchorQuarters = quarterNotesNow(f, sampleRate);
    f.anchorFrame = framesCounted(f);
    f.elapsed = 0;
}

}  // namespace

void resetFollower(PositionFollower& follower) {
    follower = PositionFollower();
}

void followPositionFully(PositionFollower& f, const HostPosition& p, double sampleRate) {
    // The frames so far count at the old speed and tempo.
    reanchor(f, sampleRate);
    const PositionFollower before = f;
    f.known = true;
    if (p.hasSpeed && std::isfinite(p.speed)) f.speed = p.speed;
    if (p.hasBeatsPerMinute && usableFigure(p.beatsPerMinute)) {
        f.beatsPerMinute = p.beatsPerMinute;
        f.tempoKnown = true;
    }
    if (p.hasBeatUnit && usableFigure(p.beatUnit)) f.beatUnit = p.beatUnit;
    if (p.hasBeatsPerBar && usableFigure(p.beatsPerBar)) {
        f.beatsPerBar = p.beatsPerBar;
        f.meterKnown = true;
    }
    const bool frameGiven = p.hasFrame && std::isfinite(p.frame);
    // A frame that jumps is a relocation; without frames nothing tells one.
    const bool runsOn = !frameGiven || !before.frameKnown || frameRunsOn(p.frame, before.anchorFrame);
    const bool frameConfirms = frameGiven && before.frameKnown && runsOn;
    if (frameGiven) {
        f.anchorFrame = p.frame;
        f.frameKnown = true;
    }

    double beats = 0.0;
    double roundedPart = 0.0;  // the figure a host would have rounded
    if (p.hasBeat && std::isfinite(p.beat)) {
        beats = p.beat;
        roundedPart = p.beat;
    } else if (p.hasBar && std::isfinite(p.bar) && std::isfinite(p.barBeat)) {
        beats = p.bar * f.beatsPerBar + p.barBeat;
        roundedPart = p.barBeat;
    } else {
        // No musical position: the count goes on, but a tempo, meter or speed
        // that changed meanwhile, or a frame that jumped, leaves it unconfirmed
        // until the next position.
        f.countConfirmed = before.countConfirmed && runsOn && f.speed == before.speed &&
                           f.beatsPerMinute == before.beatsPerMinute && f.beatUnit == before.beatUnit &&
                           f.beatsPerBar == before.beatsPerBar;
        return;
    }
    const double quartersPerBeat = 4.0 / f.beatUnit;
    const double sent = beats * quartersPerBeat;
    // Only a position that carries its tempo says that the tempo held.
    const bool tempoGiven = p.hasBeatsPerMinute && usableFigure(p.beatsPerMinute);
    f.positionKnown = true;
    f.countConfirmed = tempoGiven;
    // Not playing forwards, a position is neither steady nor taken from the
    // frame: it is the new anchor, and nothing below need be formed.
    if (!(f.speed > 0.0)) {
        f.anchorQuarters = sent;
        return;
    }
    const double grainBeats = p.grainBeats > 0.0 && p.grainBeats <= 1.0 ? p.grainBeats : 0.0;
    const double framesPerQuarter = 60.0 * sampleRate / quarterTempo(f);
    const double fine = kRoundingBeats * quartersPerBeat;
    const double grain = grainBeats * quartersPerBeat;
    const bool steady = before.positionKnown && before.countConfirmed && before.speed > 0.0 &&
                        f.speed == before.speed && tempoGiven && before.tempoKnown &&
                        f.beatsPerMinute == before.beatsPerMinute && f.beatUnit == before.beatUnit &&
                        f.beatsPerBar == before.beatsPerBar && runsOn;
    const double off = sent - before.anchorQuarters;
    if (steady && std::fabs(off) * framesPerQuarter <= kAgreeingFrames) {
        f.anchorQuarters = sent;
        return;
    }
    // A host that rounds down lies behind by up to its grain, where its
    // frame shows that the transport ran on.
    if (steady && off <= fine && off >= -(frameConfirms ? std::fmax(fine, grain) : fine)) return;  // rounding

    // A new anchor. A host at one tempo since its frame 0 has its position at
    // the frame exactly; where a rounded position the transport starts or
    // lands on lies within the host's rounding of it, that is the position
    // the host meant. A tempo, meter or speed change while the frame runs on
    // is neither: the position holds as sent, since the frame counted at
    // another tempo before. A whole beat is what any host sends when it
    // stands on the beat; only a host that sends nothing finer has rounded it.
    f.anchorQuarters = sent;
    const bool playedOn = frameConfirms && before.positionKnown && before.speed > 0.0;
    if (frameGiven && !playedOn && f.tempoKnown && looksRounded(roundedPart) &&
        !(grainBeats == 0.0 && beats == std::floor(beats))) {
        const double ahead = p.frame / framesPerQuarter - sent;
        if (std::fabs(ahead) * framesPerQuarter > kAgreeingFrames && ahead >= -fine &&
            ahead <= std::fmax(fine, grain)) {
            f.anchorQuarters = p.frame / framesPerQuarter;
        }
    }
}

}  // namespace mpc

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

// A host's frame within this of the count's frames runs on with them: a
// frame that passed through a float is off by up to a step of that float.
bool runsOn(double sent, double counted) {
    return std::fabs(sent - counted) <= 0.5 + std::fabs(counted) * 0x1p-22;
}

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

void followPositionFully(PositionFollower& f, const HostPosition& p, double sampleRate) {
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
    // A frame that jumps is a relocation; without frames nothing tells one.
    const bool frameRunsOn = !frameGiven || !before.frameKnown || runsOn(p.frame, before.anchorFrame);
    const bool frameConfirms = frameGiven && before.frameKnown && frameRunsOn;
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
        f.countConfirmed = before.countConfirmed && frameRunsOn && f.speed == before.speed &&
                           f.beatsPerMinute == before.beatsPerMinute && f.beatUnit == before.beatUnit &&
                           f.beatsPerBar == before.beatsPerBar;
        return;
    }
    const double quartersPerBeat = 4.0 / f.beatUnit;
    const double sent = beats * quartersPerBeat;
    // Only a position that carries its tempo says that the tempo held.
    const bool tempoGiven = p.hasBeatsPerMinute && usable(p.beatsPerMinute);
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
                        f.beatsPerBar == before.beatsPerBar && frameRunsOn;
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

namespace {

// The two positions nearly every block brings, in fewer steps than the full
// path takes and to the same bits: a beat and a frame while not playing
// forwards (the new anchor at once), and a beat and a frame that runs on at
// the tempo, meter and speed of a confirmed count. Anything else is left to
// the full path.
bool followSteadily(PositionFollower& f, const HostPosition& p, double sampleRate) {
    if (!(p.hasBeat && p.hasFrame && std::isfinite(p.beat) && std::isfinite(p.frame))) return false;
    const double speed = p.hasSpeed && std::isfinite(p.speed) ? p.speed : f.speed;
    const bool tempoGiven = p.hasBeatsPerMinute && usable(p.beatsPerMinute);
    if (!(speed > 0.0)) {
        // Nothing from before counts but the figures this position leaves out.
        f.known = true;
        f.speed = speed;
        if (tempoGiven) {
            f.beatsPerMinute = p.beatsPerMinute;
            f.tempoKnown = true;
        }
        if (p.hasBeatUnit && usable(p.beatUnit)) f.beatUnit = p.beatUnit;
        if (p.hasBeatsPerBar && usable(p.beatsPerBar)) {
            f.beatsPerBar = p.beatsPerBar;
            f.meterKnown = true;
        }
        f.anchorFrame = p.frame;
        f.frameKnown = true;
        f.positionKnown = true;
        f.countConfirmed = tempoGiven;
        f.anchorQuarters = p.beat * (4.0 / f.beatUnit);
        f.elapsed = 0;
        return true;
    }
    const bool steady = f.positionKnown && f.countConfirmed && f.frameKnown && f.tempoKnown && speed == f.speed &&
                        tempoGiven && p.beatsPerMinute == f.beatsPerMinute &&
                        (!p.hasBeatUnit || p.beatUnit == f.beatUnit) &&
                        (!p.hasBeatsPerBar || (p.beatsPerBar == f.beatsPerBar && f.meterKnown));
    if (!steady) return false;
    const double counted = framesNow(f);
    if (!runsOn(p.frame, counted)) return false;
    const double now = quarterNotesNow(f, sampleRate);
    const double quartersPerBeat = 4.0 / f.beatUnit;
    const double sent = p.beat * quartersPerBeat;
    const double off = sent - now;
    const double framesPerQuarter = 60.0 * sampleRate / quarterTempo(f);
    if (std::fabs(off) * framesPerQuarter <= kAgreeingFrames) {
        f.anchorQuarters = sent;
    } else {
        // The frame confirms the count: a coarse host may lie behind by its grain.
        const double grainBeats = p.grainBeats > 0.0 && p.grainBeats <= 1.0 ? p.grainBeats : 0.0;
        const double fine = kRoundingBeats * quartersPerBeat;
        const bool rounding = off <= fine && off >= -std::fmax(fine, grainBeats * quartersPerBeat);
        f.anchorQuarters = rounding ? now : sent;
    }
    f.anchorFrame = p.frame;
    f.elapsed = 0;
    return true;
}

}  // namespace

void followPosition(PositionFollower& f, const HostPosition& p, double sampleRate) {
    if (!followSteadily(f, p, sampleRate)) followPositionFully(f, p, sampleRate);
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

#pragma once
// The host's transport between the positions a host sends: an adapter passes
// on each position as its host gave it, and the frames between, and the
// follower fills a block's transport fields. Hosts round what they send
// (to ticks of a beat, to a float, down to a whole beat) and many send only
// now and then, some a period late, so the follower keeps its own count while
// a host's position stays within that host's rounding of it at the same
// tempo, meter and speed and its frame runs on with the count. It follows at
// once a jump of the frame (a relocation, however small), a position beyond
// the rounding, a tempo, meter or speed change and a stop. Where the frame
// gives the song position (one tempo since frame 0), a rounded position the
// transport starts or lands on is taken from the frame, so that a start
// inside a step waits for the next one. Everything is in double precision.
//
// A host that sends no musical position (frame and speed only, as a JACK host
// without a timebase master does) leaves the pattern still: the context says
// the transport is not playing, so notes play as when stopped.

#include <cmath>
#include <cstdint>

#include "core/ProcessContext.h"

namespace mpc {

// One position as a host sent it; a flag is false where the host left that out.
struct HostPosition {
    bool hasFrame = false, hasSpeed = false, hasBeat = false, hasBar = false;
    bool hasBeatsPerMinute = false, hasBeatsPerBar = false, hasBeatUnit = false;
    double frame = 0.0;  // the host's sample position
    double speed = 0.0;  // 1 playing forwards, 0 stopped
    double beat = 0.0;   // beats of the beat unit from the song's start
    double bar = 0.0;    // with barBeat, where beat is not given: bars count from 0
    double barBeat = 0.0;
    double beatsPerMinute = 120.0;  // beats of the beat unit per minute
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;  // 4: the beat is a quarter note
    // Where the host rounds its position down to whole multiples of this many
    // beats (a whole beat); 0 for the fine rounding of ticks or a float.
    double grainBeats = 0.0;
};

struct PositionFollower {
    bool known = false;  // a position has come since the reset
    bool positionKnown = false, frameKnown = false, tempoKnown = false, meterKnown = false;
    // The count runs from a position sent with its tempo, at the tempo, meter
    // and speed it came with: only then is a later position within rounding
    // of it the host's rounding.
    bool countConfirmed = false;
    double speed = 0.0;
    double beatsPerMinute = 120.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
    double anchorQuarters = 0.0;  // the position at the anchor, in quarter notes
    double anchorFrame = 0.0;
    int64_t elapsed = 0;  // frames since the anchor
};

// A host's position within this many beats of the follower's own count, at
// the same tempo, meter and speed, is rounding: the count goes on. Hosts
// round to 1/1920 (JACK ticks, Ardour) or 1/384 beat (MusE), or through a
// float; a host with a coarser grain may lie behind by up to that grain.
constexpr double kRoundingBeats = 1.0 / 128.0;
// Within this many frames of the own count a position is taken as sent: an
// exact host's arithmetic differs from the count by far less. Kept small, so
// that a host's rounding can never pull the count away a little at a time.
constexpr double kAgreeingFrames = 0.001;

// Nothing known, as before the first position.
void resetFollower(PositionFollower& follower);
inline void followPosition(PositionFollower& follower, const HostPosition& position, double sampleRate);
// The same without the shortcut for steady positions: every position
// through every step. The two give the same bits; the tests hold them to it.
void followPositionFully(PositionFollower& follower, const HostPosition& position, double sampleRate);
inline void advanceFollower(PositionFollower& follower, int64_t frames) {
    follower.elapsed += frames;
}

// Quarter notes per minute: the tempo counts beats of the beat unit; an
// unknown tempo counts as 120.
inline double quarterTempo(const PositionFollower& f) {
    return f.tempoKnown ? f.beatsPerMinute * 4.0 / f.beatUnit : 120.0;
}
// The follower's own count now, in quarter notes.
inline double quarterNotesNow(const PositionFollower& f, double sampleRate) {
    return f.anchorQuarters + static_cast<double>(f.elapsed) * f.speed * quarterTempo(f) / (60.0 * sampleRate);
}

// The steps both paths share, and the shortcut, are defined here so that
// the fields an adapter always gives alike fold into its block call.

// A meter or tempo figure the arithmetic can use.
inline bool usableFigure(double value) {
    return value > 0.0 && value <= 1.0e6;
}
// The frame the count has reached.
inline double framesCounted(const PositionFollower& f) {
    return f.anchorFrame + static_cast<double>(f.elapsed) * f.speed;
}
// A host's frame within this of the count's frames runs on with them: a
// frame that passed through a float is off by up to a step of that float.
inline bool frameRunsOn(double sent, double counted) {
    return std::fabs(sent - counted) <= 0.5 + std::fabs(counted) * 0x1p-22;
}

// A beat and a frame while playing forwards from a confirmed count at the
// same tempo, meter and speed, the frame having run on with the count: the
// beat as sent where it agrees with the count, the count where the beat lies
// within the host's rounding of it, else the beat.
inline void countOn(PositionFollower& f, double beat, double frame, double grainBeats, double sampleRate) {
    const double now = quarterNotesNow(f, sampleRate);
    const double quartersPerBeat = 4.0 / f.beatUnit;
    const double sent = beat * quartersPerBeat;
    const double off = sent - now;
    const double framesPerQuarter = 60.0 * sampleRate / quarterTempo(f);
    if (std::fabs(off) * framesPerQuarter <= kAgreeingFrames) {
        f.anchorQuarters = sent;
    } else {
        // The frame confirms the count: a coarse host may lie behind by its grain.
        const double grain = grainBeats > 0.0 && grainBeats <= 1.0 ? grainBeats : 0.0;
        const double fine = kRoundingBeats * quartersPerBeat;
        const bool rounding = off <= fine && off >= -std::fmax(fine, grain * quartersPerBeat);
        f.anchorQuarters = rounding ? now : sent;
    }
    f.anchorFrame = frame;
    f.elapsed = 0;
}

// The two positions nearly every block brings, in fewer steps than the full
// path takes and to the same bits: a beat and a frame while not playing
// forwards (the new anchor at once), and a beat and a frame that runs on at
// the tempo, meter and speed of a confirmed count. False, and the follower
// untouched, for anything else.
inline bool followSteadily(PositionFollower& f, const HostPosition& p, double sampleRate) {
    if (!(p.hasBeat && p.hasFrame && std::isfinite(p.beat) && std::isfinite(p.frame))) return false;
    const double speed = p.hasSpeed && std::isfinite(p.speed) ? p.speed : f.speed;
    const bool tempoGiven = p.hasBeatsPerMinute && usableFigure(p.beatsPerMinute);
    if (!(speed > 0.0)) {
        // Nothing from before counts but the figures this position leaves out.
        f.known = true;
        f.speed = speed;
        if (tempoGiven) {
            f.beatsPerMinute = p.beatsPerMinute;
            f.tempoKnown = true;
        }
        if (p.hasBeatUnit && usableFigure(p.beatUnit)) f.beatUnit = p.beatUnit;
        if (p.hasBeatsPerBar && usableFigure(p.beatsPerBar)) {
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
    if (!steady || !frameRunsOn(p.frame, framesCounted(f))) return false;
    countOn(f, p.beat, p.frame, p.grainBeats, sampleRate);
    return true;
}

// followSteadily for a position whose figures are those of the last one the
// follower followed: which of speed, tempo, meter and beat unit it gives, their
// values and its grain; both positions giving a beat (not bars) and a frame,
// finite. An adapter that knows its host's answer unchanged but for its
// positions saves the figures' checks so. False, and the follower untouched,
// where the full path must decide.
inline bool followBeatAndFrame(PositionFollower& f, double beat, double frame, double grainBeats, double sampleRate) {
    if (!(f.speed > 0.0)) {
        f.anchorQuarters = beat * (4.0 / f.beatUnit);
        f.anchorFrame = frame;
        f.elapsed = 0;
        return true;
    }
    // The last position confirmed the count where it gave its tempo.
    if (!f.countConfirmed || !frameRunsOn(frame, framesCounted(f))) return false;
    countOn(f, beat, frame, grainBeats, sampleRate);
    return true;
}

// The transport fields of a context that the instrument plays to, for a
// block that starts now: whether it plays, the tempo and the position. The
// others keep what the context held. Here, so that it folds into the
// adapter's fill of every block.
inline void fillTransport(const PositionFollower& f, ProcessContext& context, double sampleRate) {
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

inline void followPosition(PositionFollower& follower, const HostPosition& position, double sampleRate) {
    if (!followSteadily(follower, position, sampleRate)) followPositionFully(follower, position, sampleRate);
}

}  // namespace mpc

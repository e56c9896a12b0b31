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
void followPosition(PositionFollower& follower, const HostPosition& position, double sampleRate);
// The same without the shortcut for the steady cases: every position through
// every step. The two give the same bits; the tests hold them to it.
void followPositionFully(PositionFollower& follower, const HostPosition& position, double sampleRate);
inline void advanceFollower(PositionFollower& follower, int64_t frames) {
    follower.elapsed += frames;
}
// The transport fields of a context that the instrument plays to, for a
// block that starts now: whether it plays, the tempo and the position. The
// others keep what the context held.
void fillTransport(const PositionFollower& follower, ProcessContext& context, double sampleRate);

// Quarter notes per minute: the tempo counts beats of the beat unit; an
// unknown tempo counts as 120.
double quarterTempo(const PositionFollower& follower);
// The follower's own count now, in quarter notes.
double quarterNotesNow(const PositionFollower& follower, double sampleRate);

}  // namespace mpc

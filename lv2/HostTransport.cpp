// Positions from time:Position, and the frames between updates.

#include "lv2/HostTransport.h"

#include <cmath>

namespace mpc::lv2 {

namespace {

// A meter or tempo figure the arithmetic can use.
bool usable(double value) {
    return value > 0.0 && value <= 1.0e6;
}

}  // namespace

double HostTransport::quarterNotes(double sampleRate) const {
    return anchorQuarters + static_cast<double>(elapsed) * speed * quarterTempo() / (60.0 * sampleRate);
}

double HostTransport::samplePosition() const {
    return anchorFrame + static_cast<double>(elapsed) * speed;
}

void HostTransport::reanchor(double sampleRate) {
    anchorQuarters = quarterNotes(sampleRate);
    anchorFrame = samplePosition();
    elapsed = 0;
}

void HostTransport::apply(const PositionUpdate& update, double sampleRate) {
    // The frames so far count at the old speed and tempo.
    reanchor(sampleRate);
    known = true;
    if (update.hasSpeed && std::isfinite(update.speed)) speed = update.speed;
    if (update.hasBeatsPerMinute && usable(update.beatsPerMinute)) {
        beatsPerMinute = update.beatsPerMinute;
        tempoKnown = true;
    }
    if (update.hasBeatUnit && usable(update.beatUnit)) beatUnit = update.beatUnit;
    if (update.hasBeatsPerBar && usable(update.beatsPerBar)) {
        beatsPerBar = update.beatsPerBar;
        meterKnown = true;
    }
    // Bars count from 0, so quarter note 0 is the start of bar 0.
    if (update.hasBeat && std::isfinite(update.beat)) {
        anchorQuarters = update.beat * 4.0 / beatUnit;
        positionKnown = true;
    } else if (update.hasBar && update.hasBarBeat && std::isfinite(update.bar) && std::isfinite(update.barBeat)) {
        anchorQuarters = (update.bar * beatsPerBar + update.barBeat) * 4.0 / beatUnit;
        positionKnown = true;
    }
    if (update.hasFrame && std::isfinite(update.frame)) {
        anchorFrame = update.frame;
        frameKnown = true;
    }
}

void HostTransport::fill(ProcessContext& context, double sampleRate) const {
    context.hasTransport = known;
    // A transport that runs backwards plays no steps.
    context.playing = known && speed > 0.0;
    context.recording = false;
    context.looping = false;
    context.tempoValid = tempoKnown;
    // At another speed than 1 the beats pass at that speed: the tempo the
    // plug-in counts with between two blocks is the one it hears.
    context.tempo = context.playing ? quarterTempo() * speed : quarterTempo();
    context.ppqValid = positionKnown;
    context.ppqPosition = positionKnown ? quarterNotes(sampleRate) : 0.0;
    context.barStartPpq = 0.0;
    if (positionKnown && meterKnown) {
        const double barLength = beatsPerBar * 4.0 / beatUnit;
        context.barStartPpq = std::floor(context.ppqPosition / barLength) * barLength;
    }
    context.loopStartPpq = 0.0;
    context.loopEndPpq = 0.0;
    context.samplePosition = frameKnown ? samplePosition() : 0.0;
    context.timeSigNumerator = meterKnown ? static_cast<int32_t>(std::lround(beatsPerBar)) : 4;
    context.timeSigDenominator = static_cast<int32_t>(std::lround(beatUnit));
}

}  // namespace mpc::lv2

// time:Position properties as the framework's host position.

#include "lv2/HostTransport.h"

#include <cmath>

namespace mpc::lv2 {

namespace {

constexpr double kSameBeat = 1.0e-6;

// time:beat the beat within the bar from 1 and time:barBeat the whole beats
// before the bar (a whole number of bars), where read the usual way they
// disagree.
bool beatsSwapped(const PositionUpdate& u, double beatsPerBar) {
    if (!(u.hasBeat && u.hasBar && u.hasBarBeat)) return false;
    if (!(std::isfinite(u.beat) && std::isfinite(u.bar) && std::isfinite(u.barBeat))) return false;
    const bool agreeAsUsual = std::fabs(u.beat - (u.bar * beatsPerBar + u.barBeat)) <= kSameBeat;
    const double bars = u.barBeat / beatsPerBar;
    const bool barBeatIsBarStart = u.barBeat >= 0.0 && std::fabs(bars - std::round(bars)) <= kSameBeat;
    return !agreeAsUsual && barBeatIsBarStart && u.beat >= 1.0 && u.beat < beatsPerBar + 1.0;
}

}  // namespace

HostPosition hostPositionOf(const PositionUpdate& u, double beatsPerBarSoFar) {
    HostPosition p;
    p.hasFrame = u.hasFrame, p.frame = u.frame;
    p.hasSpeed = u.hasSpeed, p.speed = u.speed;
    p.hasBeatsPerMinute = u.hasBeatsPerMinute, p.beatsPerMinute = u.beatsPerMinute;
    p.hasBeatsPerBar = u.hasBeatsPerBar, p.beatsPerBar = u.beatsPerBar;
    p.hasBeatUnit = u.hasBeatUnit, p.beatUnit = u.beatUnit;
    const double beatsPerBar = u.hasBeatsPerBar && u.beatsPerBar > 0.0 ? u.beatsPerBar : beatsPerBarSoFar;
    if (beatsSwapped(u, beatsPerBar)) {
        p.hasBeat = true;
        p.beat = u.barBeat + (u.beat - 1.0);
        p.grainBeats = 1.0;  // this host sends whole beats only
    } else if (u.hasBeat) {
        p.hasBeat = true;
        p.beat = u.beat;
    } else if (u.hasBar && u.hasBarBeat) {
        p.hasBar = true;
        p.bar = u.bar;
        p.barBeat = u.barBeat;
    }
    return p;
}

}  // namespace mpc::lv2

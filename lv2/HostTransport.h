#pragma once
// The host's transport as LV2 hosts tell it: time:Position updates that
// carry any subset of their properties, read as the framework's host
// position, which its transport follows.

#include <cstdint>

#include "core/PositionFollower.h"

namespace mpc::lv2 {

// One time:Position object, read from the host's atoms; a flag is false when
// the object did not carry that property.
struct PositionUpdate {
    bool hasFrame = false, hasSpeed = false, hasBar = false, hasBarBeat = false, hasBeat = false;
    bool hasBeatsPerBar = false, hasBeatUnit = false, hasBeatsPerMinute = false;
    double frame = 0.0, speed = 0.0, bar = 0.0, barBeat = 0.0, beat = 0.0;
    double beatsPerBar = 4.0, beatUnit = 4.0, beatsPerMinute = 120.0;
};

// The position an update means. Most hosts send time:beat as the running
// beat count and time:barBeat as the beat within the bar; one sends them the
// other way round (time:beat the beat within the bar counted from 1,
// time:barBeat the whole beats before the bar), which shows where the two
// disagree in just that way. That host sends whole beats only, which the
// position says, so that the follower takes them for its rounding.
HostPosition hostPositionOf(const PositionUpdate& update, double beatsPerBarSoFar);

}  // namespace mpc::lv2

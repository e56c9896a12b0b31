/*
 * Turns the host's block record into a framework position: play state and sample frame are always
 * given, while beat, tempo and meter each need their valid bit and a usable value.
 */
#include "vst3/HostTransport.h"

#include <cmath>

namespace mpc::vst3 {

HostPosition hostPositionOf(const ProcessContext& record) {
    HostPosition position;
    position.hasSpeed = true;
    position.speed = (record.state & kPlaying) != 0 ? 1.0 : 0.0;
    position.hasFrame = true;
    position.frame = static_cast<double>(record.projectTimeSamples);
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    if ((record.state & kProjectTimeMusicValid) != 0 && std::isfinite(record.projectTimeMusic)) {
        position.hasBeat = true;
        position.beat = record.projectTimeMusic;
    }
    if ((record.state & kTempoValid) != 0 && std::isfinite(record.tempo)) {
        position.hasBeatsPerMinute = true;
        position.beatsPerMinute = record.tempo;
    }
    if ((record.state & kTimeSigValid) != 0 && record.timeSigNumerator > 0 && record.timeSigDenominator > 0) {
        position.hasBeatsPerBar = true;
        // Counted in quarter notes, to agree with the beat unit of 4: 7/8 gives 7 * 4.0 / 8 = 3.5.
        position.beatsPerBar = record.timeSigNumerator * 4.0 / record.timeSigDenominator;
    }
    return position;
}

}  // namespace mpc::vst3

#include "vst3/HostTransport.h"

#include <cmath>
#include <cstring>

namespace mpc::vst3 {

void HostTransport::begin(const ProcessContext* host) {
    given = host != nullptr;
    if (given) std::memcpy(&record, host, sizeof record);
}

// A tempo or position that is not a finite number counts as not given.
void HostTransport::fill(mpc::ProcessContext& context, int32_t offset, double sampleRate) const {
    const uint32_t state = given ? record.state : 0;
    context.hasTransport = given;
    context.playing = (state & kPlaying) != 0;
    context.recording = (state & kRecording) != 0;
    context.looping = (state & kCycleActive) != 0;
    context.tempoValid = (state & kTempoValid) != 0 && std::isfinite(record.tempo);
    context.tempo = context.tempoValid ? record.tempo : 120.0;
    context.ppqValid = (state & kProjectTimeMusicValid) != 0 && std::isfinite(record.projectTimeMusic);
    context.ppqPosition = context.ppqValid ? record.projectTimeMusic : 0.0;
    context.barStartPpq = (state & kBarPositionValid) != 0 ? record.barPositionMusic : 0.0;
    const bool cycleValid = (state & kCycleValid) != 0;
    context.loopStartPpq = cycleValid ? record.cycleStartMusic : 0.0;
    context.loopEndPpq = cycleValid ? record.cycleEndMusic : 0.0;
    context.samplePosition = given ? static_cast<double>(record.projectTimeSamples) : 0.0;
    const bool timeSigValid = (state & kTimeSigValid) != 0;
    context.timeSigNumerator = timeSigValid ? record.timeSigNumerator : 4;
    context.timeSigDenominator = timeSigValid ? record.timeSigDenominator : 4;
    // Later in a rolling block, the position has moved on at the block's tempo.
    if (offset > 0 && context.playing) {
        const double frames = static_cast<double>(offset);
        if (context.ppqValid) context.ppqPosition += frames * context.tempo / (60.0 * sampleRate);
        context.samplePosition += frames;
    }
}

}  // namespace mpc::vst3

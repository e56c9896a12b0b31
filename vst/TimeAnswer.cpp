// A host's time answer read into a block's context and a position.

#include "vst/TimeAnswer.h"

namespace mpc::vst {

namespace {

// Copies byte by byte, so the record may lie at any address, even one not aligned for a double. T
// must be the field's exact type, as its size alone decides how many bytes are read.
template <typename T>
T fieldOf(const unsigned char* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

void setDefaultTransport(ProcessContext& context) {
    context.hasTransport = false;
    context.playing = false;
    context.recording = false;
    context.looping = false;
    context.tempoValid = false;
    context.ppqValid = false;
    // The tempo of 120 and the 4/4 meter are the same figures readTimeAnswer falls back to.
    context.tempo = 120.0;
    context.ppqPosition = 0.0;
    context.barStartPpq = 0.0;
    context.loopStartPpq = 0.0;
    context.loopEndPpq = 0.0;
    context.samplePosition = 0.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

void readTimeAnswer(ProcessContext& context, const unsigned char* answer) {
    const int32_t flags = fieldOf<int32_t>(answer, offsetof(VstTimeInfo, flags));
    const double tempo = fieldOf<double>(answer, offsetof(VstTimeInfo, tempo));
    context.hasTransport = true;
    context.playing = (flags & kVstTransportPlaying) != 0;
    context.recording = (flags & kVstTransportRecording) != 0;
    context.looping = (flags & kVstTransportCycleActive) != 0;
    context.tempoValid = (flags & kVstTempoValid) != 0 && std::isfinite(tempo);
    context.tempo = context.tempoValid ? tempo : 120.0;
    context.barStartPpq =
        (flags & kVstBarsValid) != 0 ? fieldOf<double>(answer, offsetof(VstTimeInfo, barStartPos)) : 0.0;
    // One flag covers both loop ends, so they are taken or zeroed together. Looping has its own
    // flag and can be true while both ends are 0.0.
    const bool cycleValid = (flags & kVstCyclePosValid) != 0;
    context.loopStartPpq = cycleValid ? fieldOf<double>(answer, offsetof(VstTimeInfo, cycleStartPos)) : 0.0;
    context.loopEndPpq = cycleValid ? fieldOf<double>(answer, offsetof(VstTimeInfo, cycleEndPos)) : 0.0;
    const bool timeSigValid = (flags & kVstTimeSigValid) != 0;
    context.timeSigNumerator = timeSigValid ? fieldOf<int32_t>(answer, offsetof(VstTimeInfo, timeSigNumerator)) : 4;
    context.timeSigDenominator = timeSigValid ? fieldOf<int32_t>(answer, offsetof(VstTimeInfo, timeSigDenominator)) : 4;
    // Fills ppqValid, ppqPosition and samplePosition; without it they would keep what the context
    // held before.
    readTimePositions(context, answer, flags);
}

HostPosition positionOf(const ProcessContext& context) {
    HostPosition p;
    p.hasFrame = true, p.frame = context.samplePosition;
    p.hasSpeed = true, p.speed = context.playing ? 1.0 : 0.0;
    p.hasBeat = context.ppqValid, p.beat = context.ppqPosition;
    p.hasBeatsPerMinute = context.tempoValid, p.beatsPerMinute = context.tempo;
    p.hasBeatUnit = true, p.beatUnit = 4.0;
    // The meter comes from the answer unchecked, so a zero denominator has to be caught before the
    // division; in that case neither bar field is set here.
    if (context.timeSigNumerator > 0 && context.timeSigDenominator > 0) {
        p.hasBeatsPerBar = true;
        // Bar length in quarter notes: 6/8 gives 6 * 4.0 / 8 = 3.0, and 7/8 gives 3.5. The 4.0
        // keeps the division from truncating.
        p.beatsPerBar = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
    }
    return p;
}

}  // namespace mpc::vst

// The host's block call turned into one process call, and the MIDI that
// travels with it in both directions.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/MidiMessages.h"
#include "vst/HostCalls.h"
#include "vst/Instance.h"

namespace mpc::vst {

static_assert(offsetof(OutEventList, more) == sizeof(VstEvents),
              "the list's extra pointers continue its header's event array");

namespace {

void setDefaultTransport(ProcessContext& context) {
    context.hasTransport = false;
    context.playing = false;
    context.recording = false;
    context.looping = false;
    context.tempoValid = false;
    context.ppqValid = false;
    context.tempo = 120.0;
    context.ppqPosition = 0.0;
    context.barStartPpq = 0.0;
    context.loopStartPpq = 0.0;
    context.loopEndPpq = 0.0;
    context.samplePosition = 0.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

template <typename T>
T fieldOf(const unsigned char* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// Sets every field setDefaultTransport sets, reading only these fields of
// the host's answer. A tempo or position that is not a finite number counts
// as not given.
void setHostTransport(ProcessContext& context, const unsigned char* info) {
    const int32_t flags = fieldOf<int32_t>(info, offsetof(VstTimeInfo, flags));
    const double tempo = fieldOf<double>(info, offsetof(VstTimeInfo, tempo));
    const double ppqPos = fieldOf<double>(info, offsetof(VstTimeInfo, ppqPos));
    context.hasTransport = true;
    context.playing = (flags & kVstTransportPlaying) != 0;
    context.recording = (flags & kVstTransportRecording) != 0;
    context.looping = (flags & kVstTransportCycleActive) != 0;
    context.tempoValid = (flags & kVstTempoValid) != 0 && std::isfinite(tempo);
    context.tempo = context.tempoValid ? tempo : 120.0;
    context.ppqValid = (flags & kVstPpqPosValid) != 0 && std::isfinite(ppqPos);
    context.ppqPosition = context.ppqValid ? ppqPos : 0.0;
    context.barStartPpq =
        (flags & kVstBarsValid) != 0 ? fieldOf<double>(info, offsetof(VstTimeInfo, barStartPos)) : 0.0;
    const bool cycleValid = (flags & kVstCyclePosValid) != 0;
    context.loopStartPpq = cycleValid ? fieldOf<double>(info, offsetof(VstTimeInfo, cycleStartPos)) : 0.0;
    context.loopEndPpq = cycleValid ? fieldOf<double>(info, offsetof(VstTimeInfo, cycleEndPos)) : 0.0;
    context.samplePosition = fieldOf<double>(info, offsetof(VstTimeInfo, samplePos));
    const bool timeSigValid = (flags & kVstTimeSigValid) != 0;
    context.timeSigNumerator = timeSigValid ? fieldOf<int32_t>(info, offsetof(VstTimeInfo, timeSigNumerator)) : 4;
    context.timeSigDenominator = timeSigValid ? fieldOf<int32_t>(info, offsetof(VstTimeInfo, timeSigDenominator)) : 4;
}

// The answer as the follower reads a host's position: samplePos is the
// frame, ppqPos the beat in quarter notes.
HostPosition positionOf(const ProcessContext& context) {
    HostPosition p;
    p.hasFrame = true, p.frame = context.samplePosition;
    p.hasSpeed = true, p.speed = context.playing ? 1.0 : 0.0;
    p.hasBeat = context.ppqValid, p.beat = context.ppqPosition;
    p.hasBeatsPerMinute = context.tempoValid, p.beatsPerMinute = context.tempo;
    p.hasBeatUnit = true, p.beatUnit = 4.0;
    if (context.timeSigNumerator > 0 && context.timeSigDenominator > 0) {
        p.hasBeatsPerBar = true;
        p.beatsPerBar = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
    }
    return p;
}

}  // namespace

void Instance::processBlock(float** inputs, float** outputs, int32_t numFrames) {
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    object->endChanges();
    // Events that a host places beyond the block play at its last frame in
    // the order of their frames.
    const int32_t numMessages = numMidiIn < 0 ? 0 : (numMidiIn > kMaxMidiMessages ? kMaxMidiMessages : numMidiIn);
    sortByFrame(midiIn, numMessages);
    blockFrames = numFrames;
    runBlock(*object, Block{inputs, outputs, numFrames, midiIn, numMessages, 0}, *this);
}

void Instance::setParameter(int32_t index, float value) {
    if (audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) object->beginChanges();
    object->setParameterNormalized(index, value);
}

// The host's answer, asked for in every block, as the host gave it but for
// the position while playing: hosts round ppqPos (to ticks, through a float),
// and the follower's count stands where the host's position is within that
// rounding of it and samplePos ran on with the blocks. A position the follower
// takes as sent, as it does each one of a host whose positions are exact, is
// passed on bit for bit.
void Instance::fillTransport(ProcessContext& context) {
    const unsigned char* timeInfo = askHostTime(host.callback, host.effect);
    if (timeInfo == nullptr) {
        setDefaultTransport(context);
        resetFollower(follower);
        return;
    }
    setHostTransport(context, timeInfo);
    const double rate = object->sampleRate();
    followPosition(follower, positionOf(context), rate);
    if (context.playing && context.ppqValid) context.ppqPosition = quarterNotesNow(follower, rate);
    advanceFollower(follower, blockFrames);
}

void Instance::handleEvents(const VstEvents* events) {
    if (events == nullptr) return;
    const unsigned char* list = reinterpret_cast<const unsigned char*>(events);
    int32_t count = 0;
    std::memcpy(&count, list + offsetof(VstEvents, numEvents), sizeof count);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* event = nullptr;
        std::memcpy(&event, list + offsetof(VstEvents, events) + static_cast<size_t>(i) * sizeof(VstEvent*),
                    sizeof event);
        if (event == nullptr) continue;
        int32_t type = 0;
        std::memcpy(&type, event + offsetof(VstEvent, type), sizeof type);
        if (type != kVstMidiType) continue;
        if (numMidiIn >= kMaxMidiMessages) return;
        int32_t deltaFrames = 0;
        unsigned char bytes[3];
        std::memcpy(&deltaFrames, event + offsetof(VstMidiEvent, deltaFrames), sizeof deltaFrames);
        std::memcpy(bytes, event + offsetof(VstMidiEvent, midiData), sizeof bytes);
        MidiMessage& message = midiIn[numMidiIn++];
        message.frame = deltaFrames < 0 ? 0 : deltaFrames;
        message.status = bytes[0];
        message.data1 = bytes[1];
        message.data2 = bytes[2];
        message.size = midiMessageSize(bytes[0]);
    }
}

// The block's MIDI in is used up before the host hears the MIDI out.
void Instance::sendMidi(const MidiMessage* messages, int32_t count) {
    numMidiIn = 0;
    if (count == 0 || host.callback == nullptr || host.effect == nullptr || !object->sendsMidi) return;
    for (int32_t i = 0; i < count; ++i) {
        VstMidiEvent& event = outEvents[i];
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        event.deltaFrames = messages[i].frame;
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
        outEventPtrs[i] = reinterpret_cast<VstEvent*>(&event);
    }
    outEventList.header.numEvents = count;
    outEventList.header.reserved = 0;
    unsigned char* list = reinterpret_cast<unsigned char*>(&outEventList);
    std::memcpy(list + offsetof(VstEvents, events), outEventPtrs, static_cast<size_t>(count) * sizeof(VstEvent*));
    sendHostEvents(host.callback, host.effect, &outEventList.header);
}

}  // namespace mpc::vst

// The host's block call turned into one process call, and the MIDI that
// travels with it in both directions.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/MidiMessages.h"
#include "vst/EntryPoint.h"
#include "vst/HostCalls.h"
#include "vst/Instance.h"
#include "vst/TimeAnswer.h"

namespace mpc {

// Here, so that the block call inlines into it. The block is built first: a
// block that fails reads its channels back from it.
[[gnu::flatten]] void processReplacingCallback(EffectRecord* effect, float** inputs, float** outputs,
                                               int32_t numFrames) {
    vst::Instance* instance = effect == nullptr ? nullptr : static_cast<vst::Instance*>(effect->object);
    if (instance == nullptr || numFrames < 1) return;
    Block block;
    block.inputs = inputs, block.outputs = outputs, block.numFrames = numFrames;
    block.midi = instance->midiIn, block.numMidi = instance->numMidiIn, block.firstFrame = 0;
    try {
        instance->runHostBlock(block);
    } catch (...) {
        failBlock(instance->plugin(), block.inputs, block.outputs, block.numFrames, instance->numMidiIn);
    }
}

}  // namespace mpc

namespace mpc::vst {

// Carries one block between the host and the plug-in. Events gather in midiIn through handleEvents
// until processBlock sorts them and passes them to runBlock with the audio buffers. The instance
// goes along as well, giving runBlock access to fillTransport for the host's time and to sendMidi
// for the output. The state they share is numMidiIn, which handleEvents raises and sendMidi
// resets, so several event calls before one block add up.
static_assert(offsetof(OutEventList, more) == sizeof(VstEvents),
              "the list's extra pointers continue its header's event array");

namespace {

// Every transport field of a context.
void copyTransport(const ProcessContext& from, ProcessContext& to) {
    to.hasTransport = from.hasTransport;
    to.playing = from.playing;
    to.recording = from.recording;
    to.looping = from.looping;
    to.tempoValid = from.tempoValid;
    to.ppqValid = from.ppqValid;
    to.tempo = from.tempo;
    to.ppqPosition = from.ppqPosition;
    to.barStartPpq = from.barStartPpq;
    to.loopStartPpq = from.loopStartPpq;
    to.loopEndPpq = from.loopEndPpq;
    to.samplePosition = from.samplePosition;
    to.timeSigNumerator = from.timeSigNumerator;
    to.timeSigDenominator = from.timeSigDenominator;
}

}  // namespace

void Instance::processBlock(float** inputs, float** outputs, int32_t numFrames) {
    runHostBlock(Block{inputs, outputs, numFrames, midiIn, numMidiIn, 0});
}

void Instance::runHostBlock(const Block& block) {
    blockFrames = block.numFrames;
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    object->endChanges();
    // Events that a host places beyond the block play at its last frame in
    // the order of their frames. handleEvents keeps numMidiIn within the buffer.
    sortByFrame(midiIn, numMidiIn);
    runBlock(*object, block, *this);
    // Used up also by a block that sent no MIDI, where sendMidi is not called.
    numMidiIn = 0;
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
// passed on bit for bit. Most answers differ from the last one only in their
// positions: those take the other fields as the last one gave them, and the
// follower need not look at the figures again.
void Instance::fillTransport(ProcessContext& context) {
    const unsigned char* answer = askHostTime(host.callback, host.effect);
    if (answer == nullptr) {
        setDefaultTransport(context);
        forgetTransport();
        return;
    }
    int32_t flags;
    std::memcpy(&flags, answer + offsetof(VstTimeInfo, flags), sizeof flags);
    if (sameAnswer(stillAnswer, answer, flags)) {
        double samplePos;
        std::memcpy(&samplePos, answer + offsetof(VstTimeInfo, samplePos), sizeof samplePos);
        if (std::isfinite(samplePos)) {
            // What followBeatAndFrame stopped leaves: the same beat, the
            // anchor at the frame, and the block's frames since it.
            copyTransport(heldContext, context);
            context.samplePosition = samplePos;
            follower.anchorFrame = samplePos;
            follower.elapsed = blockFrames;
            return;
        }
    }
    followAnswer(context, answer, flags);
}

// An answer the last one does not stand for.
void Instance::followAnswer(ProcessContext& context, const unsigned char* answer, int32_t flags) {
    stillAnswer.flags = TimeAnswerBytes::kNone;
    if (!figuresHeld || !sameFigures(heldFigures, answer, flags)) {
        readAnswerAfresh(context, answer, flags);
        return;
    }
    copyTransport(heldContext, context);
    readTimePositions(context, answer, flags);
    // What followBeatAndFrame asks of the last position, for the next block.
    figuresHeld = context.ppqValid && std::isfinite(context.samplePosition);
    const double rate = object->sampleRate();
    const bool stopped = !(follower.speed > 0.0);
    if (figuresHeld && followBeatAndFrame(follower, context.ppqPosition, context.samplePosition, 0.0, rate)) {
        endTransport(context, rate);
        if (stopped) holdStill(context, answer, flags);
    } else {
        followFully(context);
    }
}

// A stopped position of the held figures, kept for the answers alike in
// all but their frame that a host gives while it stands.
void Instance::holdStill(const ProcessContext& context, const unsigned char* answer, int32_t flags) {
    keepAnswer(stillAnswer, answer, flags);
    heldContext.ppqValid = context.ppqValid;
    heldContext.ppqPosition = context.ppqPosition;
}

// An answer of other figures than the last one: read whole, followed, and
// held for the next.
void Instance::readAnswerAfresh(ProcessContext& context, const unsigned char* answer, int32_t flags) {
    readTimeAnswer(context, answer);
    const double rate = object->sampleRate();
    followPosition(follower, positionOf(context), rate);
    holdFigures(heldFigures, answer, flags);
    copyTransport(context, heldContext);
    figuresHeld = context.ppqValid && std::isfinite(context.samplePosition);
    endTransport(context, rate);
}

// A position of the held figures that the full path decides.
void Instance::followFully(ProcessContext& context) {
    const double rate = object->sampleRate();
    followPositionFully(follower, positionOf(context), rate);
    endTransport(context, rate);
}

// Appends to the events already waiting. A null list or a count below 1 adds nothing, and null
// entries or events of another type are skipped without using up a slot.
void Instance::handleEvents(const VstEvents* events) {
    if (events == nullptr) return;
    const unsigned char* list = reinterpret_cast<const unsigned char*>(events);
    int32_t count = 0;
    std::memcpy(&count, list + offsetof(VstEvents, numEvents), sizeof count);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* event = nullptr;
        // The host's pointer array runs on past the length its struct declares, so the entry is
        // found by byte offset: with 8-byte pointers, entry 3 lies 24 bytes after the start of the
        // array.
        std::memcpy(&event, list + offsetof(VstEvents, events) + static_cast<size_t>(i) * sizeof(VstEvent*),
                    sizeof event);
        if (event == nullptr) continue;
        int32_t type = 0;
        std::memcpy(&type, event + offsetof(VstEvent, type), sizeof type);
        if (type != kVstMidiType) continue;
        // When midiIn is full the rest of the list is dropped, and the messages already stored are
        // kept.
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
        // The length follows from the status byte alone. All three bytes are copied above even
        // when a message is shorter.
        message.size = midiMessageSize(bytes[0]);
    }
}

// The block's MIDI in is used up before the host hears the MIDI out.
void Instance::sendMidi(const MidiMessage* messages, int32_t count) {
    // This stands ahead of the early return so that a call with nothing to send still clears the
    // input. Otherwise the same events would play again in the next block.
    numMidiIn = 0;
    if (count == 0 || host.callback == nullptr || host.effect == nullptr || !object->sendsMidi) return;
    for (int32_t i = 0; i < count; ++i) {
        VstMidiEvent& event = outEvents[i];
        // Clearing first means the fields not set below reach the host as zero rather than as
        // leftovers from an earlier block.
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        event.deltaFrames = messages[i].frame;
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
        // The pointers refer to the instance's own event storage, so they outlive this loop and
        // are still valid during the host call. The count must fit both arrays.
        outEventPtrs[i] = reinterpret_cast<VstEvent*>(&event);
    }
    outEventList.header.numEvents = count;
    outEventList.header.reserved = 0;
    unsigned char* list = reinterpret_cast<unsigned char*>(&outEventList);
    // The pointers start in the header's own event array and run on into the extra ones behind it.
    // The assertion at the top guarantees that there is no gap between them.
    std::memcpy(list + offsetof(VstEvents, events), outEventPtrs, static_cast<size_t>(count) * sizeof(VstEvent*));
    sendHostEvents(host.callback, host.effect, &outEventList.header);
}

}  // namespace mpc::vst

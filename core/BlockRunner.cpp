// The block steps shared by every adapter, in the order the audio depends on.

#include "core/BlockRunner.h"

#include <cstddef>
#include <cstring>

#include "core/FlushToZero.h"
#include "core/MidiMessages.h"

namespace mpc {

namespace {

// Needs low <= high. That is why a block must have at least one frame: with none, the upper bound
// for MIDI frames would be -1.
int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Compares start addresses only; the samples are not looked at.
bool isInput(const float* channel, float* const* inputs, int32_t numInputs) {
    if (inputs == nullptr) return false;
    for (int32_t j = 0; j < numInputs; ++j) {
        if (inputs[j] == channel) return true;
    }
    return false;
}

// The fields runBlock sets one by one, in the record's order: a field added
// to the record fails here until it is set there too.
struct ContextFields {
    float** inputs;
    float** outputs;
    int32_t counts[3];
    const MidiMessage* events;
    int32_t numEvents;
    double sampleRate;
    bool flags[6];
    double positions[6];
    int32_t timeSignature[2];
};
static_assert(sizeof(ContextFields) == sizeof(ProcessContext) &&
                  offsetof(ContextFields, timeSignature) == offsetof(ProcessContext, timeSigNumerator),
              "runBlock sets every field of the context");

// Every transport field as a host that gives none leaves it.
void clearTransport(ProcessContext& context) {
    context.hasTransport = false;
    context.playing = false;
    context.recording = false;
    context.looping = false;
    context.tempoValid = false;
    context.ppqValid = false;
    context.tempo = 0.0;
    context.ppqPosition = 0.0;
    context.barStartPpq = 0.0;
    context.loopStartPpq = 0.0;
    context.loopEndPpq = 0.0;
    context.samplePosition = 0.0;
    context.timeSigNumerator = 0;
    context.timeSigDenominator = 0;
}

// Events a host placed before or after the block play at its edges, in the
// order they came; they are never dropped. Out of line, so that a block
// without MIDI saves no registers for the loop.
[[gnu::noinline]] void placeMidi(const Block& block, int32_t numMidi) {
    for (int32_t i = 0; i < numMidi; ++i) {
        block.midi[i].frame = clampTo(block.midi[i].frame - block.firstFrame, 0, block.numFrames - 1);
    }
    sortByFrame(block.midi, numMidi);
}

}  // namespace

void BlockHost::sendMidi(const MidiMessage*, int32_t) {}

void runBlock(Plugin& plugin, const Block& block, BlockHost& host) {
    FlushToZeroScope flushToZero;
    const int32_t numFrames = block.numFrames;
    plugin.startBlock(numFrames);

    const int32_t numMidi = clampTo(block.numMidi, 0, kMaxMidiMessages);
    if (numMidi > 0) placeMidi(block, numMidi);

    // Field by field: the whole record cleared at once is a library call
    // that costs more than the rest of an idle block's steps here.
    ProcessContext context;
    context.inputs = block.inputs;
    context.outputs = block.outputs;
    context.numInputs = plugin.numInputs;
    context.numOutputs = plugin.numOutputs;
    context.numFrames = numFrames;
    context.events = block.midi;
    context.numEvents = numMidi;
    context.sampleRate = plugin.sampleRate();
    clearTransport(context);
    host.fillTransport(context);

    if (!plugin.writesEveryOutput) clearOutputs(plugin, block.inputs, block.outputs, numFrames);

    plugin.numMidiOut = 0;
    plugin.silentChannels = 0;
    plugin.process(context);
    plugin.silentThroughCall &= plugin.silentChannels;
    const int32_t numMidiOut = clampTo(plugin.numMidiOut, 0, kMaxMidiMessages);
    if (numMidiOut > 0) host.sendMidi(plugin.midiOut, numMidiOut);
    plugin.numMidiOut = 0;
}

void failBlock(Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames, int32_t& numMidi) {
    if (numFrames > 0) clearOutputs(plugin, inputs, outputs, numFrames);
    numMidi = 0;
    plugin.numMidiOut = 0;
    plugin.countFailedBlock();
}

void clearOutputs(const Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames) {
    if (outputs == nullptr) return;
    for (int32_t k = 0; k < plugin.numOutputs; ++k) {
        float* channel = outputs[k];
        if (channel == nullptr || isInput(channel, inputs, plugin.numInputs)) continue;
        std::memset(channel, 0, static_cast<size_t>(numFrames) * sizeof(float));
    }
}

}  // namespace mpc

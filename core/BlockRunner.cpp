// The block steps shared by every adapter, in the order the audio depends on.

#include "core/BlockRunner.h"

#include <cstddef>
#include <cstring>

#include "core/FlushToZero.h"
#include "core/MidiMessages.h"

namespace mpc {

namespace {

int32_t clampTo(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

bool isInput(const float* channel, float* const* inputs, int32_t numInputs) {
    if (inputs == nullptr) return false;
    for (int32_t j = 0; j < numInputs; ++j) {
        if (inputs[j] == channel) return true;
    }
    return false;
}

}  // namespace

void BlockHost::sendMidi(const MidiMessage*, int32_t) {}

void runBlock(Plugin& plugin, const Block& block, BlockHost& host) {
    FlushToZeroScope flushToZero;
    const int32_t numFrames = block.numFrames;
    plugin.startBlock(numFrames);

    // Events a host placed before or after the block play at its edges, in
    // the order they came; they are never dropped.
    const int32_t numMidi = clampTo(block.numMidi, 0, kMaxMidiMessages);
    for (int32_t i = 0; i < numMidi; ++i) {
        block.midi[i].frame = clampTo(block.midi[i].frame - block.firstFrame, 0, numFrames - 1);
    }
    sortByFrame(block.midi, numMidi);

    ProcessContext context{};
    host.fillTransport(context);
    context.inputs = block.inputs;
    context.outputs = block.outputs;
    context.numInputs = plugin.numInputs;
    context.numOutputs = plugin.numOutputs;
    context.numFrames = numFrames;
    context.events = block.midi;
    context.numEvents = numMidi;
    context.sampleRate = plugin.sampleRate();

    if (!plugin.writesEveryOutput) clearOutputs(plugin, block.inputs, block.outputs, numFrames);

    plugin.numMidiOut = 0;
    plugin.silentChannels = 0;
    plugin.process(context);
    plugin.silentThroughCall &= plugin.silentChannels;
    host.sendMidi(plugin.midiOut, clampTo(plugin.numMidiOut, 0, kMaxMidiMessages));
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

// The run callback: control ports into the cells, the atom sequence into MIDI
// and transport, then process over the segments between transport updates.

#include "lv2/Instance.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/BlockRunner.h"
#include "core/FlushToZero.h"
#include "core/MidiMessages.h"
#include "lv2/EventReader.h"

namespace mpc::lv2 {

namespace {

// What a control port without a buffer reads: no number, which leaves its
// parameter as it is.
const float kUnconnected = std::numeric_limits<float>::quiet_NaN();

}  // namespace

Instance::Instance(std::unique_ptr<Plugin> plugin, double sampleRate, const LV2_URID_Map& map, const char* stateKeyUri)
    : object(std::move(plugin)),
      layout{static_cast<uint32_t>(object->numParameters()), static_cast<uint32_t>(object->numOutputs),
             static_cast<uint32_t>(object->numInputs)},
      uris(Uris::map(map, stateKeyUri)),
      controls(layout.numParams, &kUnconnected),
      lastControls(layout.numParams, std::nanf("")),
      portValues(layout.numParams, 0.0f),
      outputPorts(layout.numOutputs, nullptr),
      inputPorts(layout.numInputs, nullptr),
      segmentOutputs(layout.numOutputs, nullptr),
      segmentInputs(layout.numInputs, nullptr) {
    object->sampleRate = sampleRate;
    object->prepared = false;
}

void Instance::connect(uint32_t port, void* data) {
    if (port < layout.numParams) {
        controls[port] = data == nullptr ? &kUnconnected : static_cast<const float*>(data);
    } else if (port == layout.latency()) {
        latencyPort = static_cast<float*>(data);
    } else if (port < layout.firstInput()) {
        outputPorts[port - layout.firstOutput()] = static_cast<float*>(data);
    } else if (port < layout.events()) {
        inputPorts[port - layout.firstInput()] = static_cast<float*>(data);
    } else if (port == layout.events()) {
        eventPort = data;
    }
}

void Instance::activate() {
    activationPending = true;
    transport.reset();
    numMidi = 0;
}

void Instance::copyControls() {
    // The ports are read into one array first, so that the common run, with
    // no port changed, is one comparison of its bits with the last values.
    const uint32_t count = layout.numParams;
    for (uint32_t k = 0; k < count; ++k) std::memcpy(&portValues[k], controls[k], sizeof(float));
    if (std::memcmp(portValues.data(), lastControls.data(), count * sizeof(float)) == 0) {
        restoredValues = false;
        return;
    }
    const ChangeGroup group(*object);
    for (uint32_t k = 0; k < count; ++k) {
        const float value = portValues[k];
        if (std::isnan(value) || value == lastControls[k]) continue;
        lastControls[k] = value;
        const int32_t index = static_cast<int32_t>(k);
        if (restoredValues && plainValuesAgree(value, object->getParameterPlain(index))) continue;
        object->setParameterPlain(index, value);
    }
    restoredValues = false;
}

void Instance::addMidi(int64_t frame, const uint8_t* bytes, uint32_t size, uint32_t runFrames) {
    if (size == 0 || numMidi >= kMaxMidiMessages) return;
    uint8_t data[3] = {0, 0, 0};
    std::memcpy(data, bytes, size < 3 ? size : 3);
    MidiMessage& message = midi[numMidi++];
    // Late events play at the run's last frame.
    message.frame = static_cast<int32_t>(frame < 0 ? 0 : (frame >= runFrames ? runFrames - 1 : frame));
    message.status = data[0];
    message.data1 = data[1];
    message.data2 = data[2];
    message.size = midiMessageSize(data[0]);
}

void Instance::renderSegment(uint32_t start, uint32_t end) {
    const int32_t frames = static_cast<int32_t>(end - start);
    for (uint32_t c = 0; c < layout.numInputs; ++c) {
        segmentInputs[c] = inputPorts[c] == nullptr ? nullptr : inputPorts[c] + start;
    }
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        segmentOutputs[c] = outputPorts[c] == nullptr ? nullptr : outputPorts[c] + start;
    }
    float** inputs = layout.numInputs > 0 ? segmentInputs.data() : nullptr;
    runBlock(*object, Block{inputs, segmentOutputs.data(), frames, midi, numMidi, static_cast<int32_t>(start)}, *this);
    numMidi = 0;
    transport.advance(frames);
}

void Instance::fillTransport(ProcessContext& context) {
    transport.fill(context, object->sampleRate);
}

void Instance::run(uint32_t frames) {
    // The control ports reach the cells in the same floating-point mode as
    // the blocks that follow.
    FlushToZeroScope flushToZero;
    copyControls();
    if (activationPending) {
        object->mainsOn();
        activationPending = false;
    }
    if (latencyPort != nullptr) *latencyPort = static_cast<float>(object->latency);
    if (frames == 0) return;

    uint32_t start = 0;
    readSequence(
        eventPort, uris,
        [&](int64_t frame, const uint8_t* bytes, uint32_t size) { addMidi(frame, bytes, size, frames); },
        [&](int64_t frame, const PositionUpdate& update) {
            // A position holds from its own frame: what comes before it is rendered first.
            const uint32_t at = frame <= static_cast<int64_t>(start)    ? start
                                : frame >= static_cast<int64_t>(frames) ? frames
                                                                        : static_cast<uint32_t>(frame);
            if (at > start) {
                renderSegment(start, at);
                start = at;
            }
            transport.apply(update, object->sampleRate);
        });
    if (start < frames) renderSegment(start, frames);
}

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const std::vector<uint8_t>& chunk = object->getChunk();
    return store(handle, uris.stateKey, chunk.data(), chunk.size(), uris.atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(handle, uris.stateKey, &size, &type, &flags);
    if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != uris.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
    if (object->setChunk(data, static_cast<intptr_t>(size)) == 0) return LV2_STATE_ERR_UNKNOWN;
    restoredValues = true;
    return LV2_STATE_SUCCESS;
}

}  // namespace mpc::lv2

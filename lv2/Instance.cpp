// The run callback: control ports into the cells, then the atom sequence's
// MIDI and positions, in its order, through the framework's segment loop.

#include "lv2/Instance.h"

#include <cmath>
#include <cstring>
#include <limits>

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
      loop(*object) {
    object->setSampleRate(sampleRate);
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
    loop.transport().reset();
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

namespace {

// A time within the run: late events play at its last frame, a position
// holds from its end.
int32_t frameInRun(int64_t frame, uint32_t runFrames, uint32_t last) {
    return static_cast<int32_t>(frame < 0 ? 0 : (frame >= runFrames ? last : frame));
}

}  // namespace

void Instance::run(uint32_t frames) {
    float** inputs = layout.numInputs > 0 ? inputPorts.data() : nullptr;
    loop.run(inputs, outputPorts.data(), static_cast<int32_t>(frames), [&](SegmentLoop& segments) {
        // The control ports reach the cells in the same floating-point mode
        // as the blocks that follow.
        FlushToZeroScope flushToZero;
        copyControls();
        if (activationPending) {
            object->activate();
            activationPending = false;
        }
        if (latencyPort != nullptr) *latencyPort = static_cast<float>(object->latency);
        if (frames > 0) readRun(segments, frames);
    });
}

void Instance::readRun(SegmentLoop& segments, uint32_t frames) {
    readSequence(
        eventPort, uris,
        [&](int64_t frame, const uint8_t* bytes, uint32_t size) {
            if (size == 0) return;
            uint8_t data[3] = {0, 0, 0};
            std::memcpy(data, bytes, size < 3 ? size : 3);
            segments.midi(MidiMessage{frameInRun(frame, frames, frames - 1), data[0], data[1], data[2],
                                      midiMessageSize(data[0])});
        },
        [&](int64_t frame, const PositionUpdate& update) {
            segments.position(frameInRun(frame, frames, frames),
                              hostPositionOf(update, segments.transport().beatsPerBar()));
        });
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

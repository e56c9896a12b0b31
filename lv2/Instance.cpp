// The run callback: control ports into the cells, then the atom sequence's
// MIDI and positions, in its order, through the framework's segment loop,
// which plays a run without positions as one call.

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

uint32_t bitsOf(const float* value) {
    uint32_t bits;
    std::memcpy(&bits, value, sizeof bits);
    return bits;
}

// Whether two word-aligned arrays of floats hold the same bits: one pass,
// with no branch per value, sixteen values a step in vector registers, or
// where 32-bit ARM has none four of each array a load-multiple, which the
// compiler does not form from single loads.
bool sameBits(const float* a, const float* b, uint32_t count) {
    uint32_t differ = 0;
    const float* const end = a + count;
#if defined(__arm__) && !defined(__ARM_NEON)
    for (uint32_t steps = count / 4; steps > 0; --steps) {
        register uint32_t x0 asm("r0"), x1 asm("r1"), x2 asm("r2"), x3 asm("r3");
        register uint32_t y0 asm("r4"), y1 asm("r5"), y2 asm("r6"), y3 asm("r8");
        __asm__("ldmia %[a]!, {%0, %1, %2, %3}\n\tldmia %[b]!, {%4, %5, %6, %7}"
                : "=&r"(x0), "=&r"(x1), "=&r"(x2), "=&r"(x3), "=&r"(y0), "=&r"(y1), "=&r"(y2),
                  "=&r"(y3), [a] "+r"(a), [b] "+r"(b)
                : "m"(*reinterpret_cast<const float(*)[4]>(a)), "m"(*reinterpret_cast<const float(*)[4]>(b)));
        differ |= (x0 ^ y0) | (x1 ^ y1) | (x2 ^ y2) | (x3 ^ y3);
    }
#else
    using Words = uint32_t __attribute__((vector_size(16)));
    const auto words = [](const float* at) {
        Words w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    Words differs = {0, 0, 0, 0};
    for (; end - a >= 16; a += 16, b += 16) {
        differs |= (words(a) ^ words(b)) | (words(a + 4) ^ words(b + 4)) | (words(a + 8) ^ words(b + 8)) |
                   (words(a + 12) ^ words(b + 12));
    }
    differ = differs[0] | differs[1] | differs[2] | differs[3];
#endif
    for (; a != end; ++a, ++b) differ |= bitsOf(a) ^ bitsOf(b);
    return differ == 0;
}

// A time within the run: late events play at its last frame, a position
// holds from its end.
int32_t frameInRun(int64_t frame, uint32_t runFrames, uint32_t last) {
    return static_cast<int32_t>(frame < 0 ? 0 : (frame >= runFrames ? last : frame));
}

// A MIDI event of the run (size at least 1).
MidiMessage midiOf(int64_t frame, const uint8_t* bytes, uint32_t size, uint32_t runFrames) {
    uint8_t data[3] = {0, 0, 0};
    std::memcpy(data, bytes, size < 3 ? size : 3);
    return MidiMessage{frameInRun(frame, runFrames, runFrames - 1), data[0], data[1], data[2],
                       midiMessageSize(data[0])};
}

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
        // One array, in port order and word-aligned as the comparison reads it.
        controlArray = reinterpret_cast<uintptr_t>(controls[0]) % alignof(float) == 0 ? controls[0] : nullptr;
        for (uint32_t k = 0; k < layout.numParams; ++k) {
            if (controls[k] != controls[0] + k || controls[k] == &kUnconnected) controlArray = nullptr;
        }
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

inline bool Instance::controlsUnchanged() {
    const uint32_t count = layout.numParams;
    const float* ports = controlArray;
    if (ports == nullptr) {
        for (uint32_t k = 0; k < count; ++k) std::memcpy(&portValues[k], controls[k], sizeof(float));
        ports = portValues.data();
    }
    return sameBits(ports, lastControls.data(), count);
}

void Instance::copyControls() {
    const uint32_t count = layout.numParams;
    for (uint32_t k = 0; k < count; ++k) std::memcpy(&portValues[k], controls[k], sizeof(float));
    const ChangeGroup group(*object);
    for (uint32_t k = 0; k < count; ++k) {
        const float value = portValues[k];
        if (std::isnan(value) || value == lastControls[k]) continue;
        lastControls[k] = value;
        const int32_t index = static_cast<int32_t>(k);
        if (restoredValues && plainValuesAgree(value, object->getParameterPlain(index))) continue;
        object->setParameterPlain(index, value);
    }
}

// The common run: no activation to do and no position in the sequence, the
// call the segment loop plays whole. It sets the floating-point mode only
// where a control port changed.
void Instance::run(uint32_t frames) {
    float** inputs = layout.numInputs > 0 ? inputPorts.data() : nullptr;
    const int32_t numFrames = static_cast<int32_t>(frames);
    numRunMidi = 0;
    if (activationPending || numFrames <= 0 ||
        !readSequence(
            eventPort, uris,
            [&](int64_t frame, const uint8_t* bytes, uint32_t size) {
                if (size > 0 && numRunMidi < kMaxMidiMessages) {
                    runMidi[numRunMidi++] = midiOf(frame, bytes, size, frames);
                }
            },
            [](int64_t, const uint8_t*, uint32_t) { return false; })) {
        runInSegments(inputs, frames);
        return;
    }
    try {
        if (!controlsUnchanged()) {
            const FlushToZeroScope flushToZero;
            copyControls();
        }
    } catch (...) {
        object->endChanges();
        failBlock(*object, inputs, outputPorts.data(), numFrames, numRunMidi);
        return;
    }
    restoredValues = false;
    if (latencyPort != nullptr) *latencyPort = static_cast<float>(object->latency);
    loop.runWhole(inputs, outputPorts.data(), numFrames, nullptr, runMidi, numRunMidi);
}

// Out of run, so that the common run saves no registers for it.
__attribute__((noinline)) void Instance::runInSegments(float** inputs, uint32_t frames) {
    loop.run(inputs, outputPorts.data(), static_cast<int32_t>(frames), [&](SegmentLoop& segments) {
        // The control ports reach the cells, and positions the transport,
        // in the same floating-point mode as the blocks that follow.
        FlushToZeroScope flushToZero;
        if (!controlsUnchanged()) copyControls();
        restoredValues = false;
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
            if (size > 0) segments.midi(midiOf(frame, bytes, size, frames));
        },
        [&](int64_t frame, const uint8_t* properties, uint32_t size) {
            PositionUpdate update;
            readPosition(properties, size, uris, update);
            segments.position(frameInRun(frame, frames, frames),
                              hostPositionOf(update, segments.transport().beatsPerBar()));
            return true;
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

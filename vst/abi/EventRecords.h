#pragma once
// The VST 2.4 records the plug-in object holds: the event records it keeps by
// value for its MIDI output, the host callback type and a declaration of the
// effect record. The rest of the format is in vst/abi/VstRecords.h, which only the
// adapter includes.

#include <cstddef>
#include <cstdint>

namespace mpc {

struct EffectRecord;

using HostCallback = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float option);

struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A list of events; the host allocates room for numEvents pointers.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8, "VstMidiEvent layout");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VstEvents) == 16, "VstEvents layout (32-bit)");
static_assert(offsetof(VstEvents, events) == 8, "VstEvents layout (32-bit)");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(VstEvents) == 32, "VstEvents layout (64-bit)");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout (64-bit)");
#else
#error "unsupported pointer width"
#endif

}  // namespace mpc

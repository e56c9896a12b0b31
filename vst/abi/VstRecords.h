/*
 * Fixes the binary contract between host and plug-in: the records both sides read by offset, and
 * the numbers that select a call or mark a field as filled. EffectRecord completes the type that
 * EventRecords.h only declares; it carries the function pointers the host calls, and each of those
 * calls hands the same record back as its first argument. Requests travel as opcodes, from the
 * host through the dispatcher and from the plug-in through the host callback. The assertions at
 * the end stop the build when a field moves, with separate figures for 4-byte and 8-byte pointers
 * where a record holds pointers.
 */
#pragma once
// The VST 2.4 records and constants this plug-in uses, written from the
// published binary layout. Only the adapter includes this header; the records
// the plug-in object holds are in vst/abi/EventRecords.h.

#include <cstddef>
#include <cstdint>

#include "core/FourCharCode.h"
#include "vst/abi/EventRecords.h"

namespace mpc {

using DispatcherProc = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float option);
using ProcessProc = void (*)(EffectRecord* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(EffectRecord* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(EffectRecord* effect, int32_t index, float value);
using GetParameterProc = float (*)(EffectRecord* effect, int32_t index);

// The published effect record (AEffect).
struct EffectRecord {
    // With 8-byte pointers four bytes of padding follow, so the four function pointers fill
    // offsets 8 to 40, where numPrograms begins; with 4-byte pointers they fill 4 to 20.
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // deprecated accumulating call, always null here
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // A set of effFlags bits. With 8-byte pointers it ends at offset 60, and padding brings
    // reserved1 to 64.
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Brings the record up to its full size: 88 + 56 = 144 bytes with 4-byte pointers, 136 + 56 =
    // 192 with 8-byte ones.
    char future[56];
};

// Eight doubles and then six 32-bit integers, 64 + 24 = 88 bytes without padding, so the layout is
// the same for both pointer widths.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // The run from here to timeSigDenominator is compared as 64-bit words in TimeAnswer.h: offsets
    // 24 to 72, six words, or five when it starts at tempo. A field moved into or out of this run
    // changes what counts as an equal answer.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    // The two halves of the meter share one 64-bit word, at offsets 64 to 72.
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Says which of the fields above hold a value, by the kVst bits below. It lies past the
    // compared words, so the comparisons take it as a separate argument.
    int32_t flags;
};

struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

// The flags decide which step and range fields a host should heed: the float steps, the integer
// steps, or the integer minimum and maximum.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

constexpr int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');

// Effect record flags.
constexpr int32_t effFlagsHasEditor = 1 << 0;
constexpr int32_t effFlagsCanReplacing = 1 << 4;
// Tells the host to save and restore through effGetChunk and effSetChunk instead of value by
// value.
constexpr int32_t effFlagsProgramChunks = 1 << 5;
constexpr int32_t effFlagsIsSynth = 1 << 8;
// Announces that processDoubleReplacing can be called.
constexpr int32_t effFlagsCanDoubleReplacing = 1 << 12;

// Dispatcher opcodes (plug-in side).
enum EffectOpcode : int32_t {
    // Each value is written out because the numbers are the contract and have gaps: 9 is not
    // defined here, and 12 is followed by 22.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // The value argument carries the state: nonzero switches processing on, zero switches it off.
    effMainsChanged = 12,
    effIdentify = 22,
    // The plug-in stores the address of its own bytes through ptr and returns their count, so
    // those bytes must outlive the call.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
    // The value argument is one of the kVstProcessPrecision constants.
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes used by the plug-in.
enum HostOpcode : int32_t {
    // Numbered apart from EffectOpcode: 7 is audioMasterGetTime here but effGetParamDisplay there,
    // so the direction of the call gives a number its meaning.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    // The host returns the address of a VstTimeInfo as an integer, or zero when it has no time to
    // give.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
};

// The type field shows how to read an entry of VstEvents: with this value, the VstEvent is really
// a VstMidiEvent, which has the same first four fields and the same 32 bytes.
constexpr int32_t kVstMidiType = 1;
constexpr int32_t kVstSysExType = 6;

// VstTimeInfo flags.
constexpr int32_t kVstTransportChanged = 1 << 0;
constexpr int32_t kVstTransportPlaying = 1 << 1;
// Says that looping is on, not that the loop ends are filled; kVstCyclePosValid says that.
constexpr int32_t kVstTransportCycleActive = 1 << 2;
constexpr int32_t kVstTransportRecording = 1 << 3;
constexpr int32_t kVstNanosValid = 1 << 8;
constexpr int32_t kVstPpqPosValid = 1 << 9;
constexpr int32_t kVstTempoValid = 1 << 10;
constexpr int32_t kVstBarsValid = 1 << 11;
constexpr int32_t kVstCyclePosValid = 1 << 12;
constexpr int32_t kVstTimeSigValid = 1 << 13;

constexpr int32_t kVstPinIsActive = 1 << 0;
constexpr int32_t kVstPinIsStereo = 1 << 1;

constexpr int32_t kVstParameterIsSwitch = 1 << 0;
constexpr int32_t kVstParameterUsesIntegerMinMax = 1 << 1;
constexpr int32_t kVstParameterUsesFloatStep = 1 << 2;
constexpr int32_t kVstParameterUsesIntStep = 1 << 3;

constexpr int32_t kPlugCategEffect = 1;
constexpr int32_t kPlugCategSynth = 2;

// Typed intptr_t to match the dispatcher's value argument.
constexpr intptr_t kVstProcessPrecision32 = 0;
constexpr intptr_t kVstProcessPrecision64 = 1;

constexpr int32_t kVstVersion = 2400;

// Published sizes: the effect record is 144 bytes with 4-byte pointers.
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
// Sums to 12 + 64 + 20 + 8 + 8 + 24 + 16 = 152, the third 8 being the four 16-bit fields between
// shortLabel and categoryLabel.
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
static_assert(offsetof(VstTimeInfo, ppqPos) == 24, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert(offsetof(VstPinProperties, flags) == 64, "VstPinProperties layout");
static_assert(offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties layout");
static_assert(offsetof(VstParameterProperties, label) == 12, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, shortLabel) == 96, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112, "VstParameterProperties layout");

#if UINTPTR_MAX == 0xFFFFFFFFu
// The preprocessor picks one set by pointer width, since pointers and intptr_t fields shift
// everything after them. A change to EffectRecord has to satisfy both sets, though a single build
// checks only one.
static_assert(sizeof(EffectRecord) == 144, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, numPrograms) == 20, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, reserved1) == 40, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, initialDelay) == 48, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, ioRatio) == 60, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, object) == 64, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, uniqueID) == 72, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, processReplacing) == 80, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, processDoubleReplacing) == 84, "EffectRecord layout (32-bit)");
static_assert(offsetof(EffectRecord, future) == 88, "EffectRecord layout (32-bit)");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(EffectRecord) == 192, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, numPrograms) == 40, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, reserved1) == 64, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, initialDelay) == 80, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, ioRatio) == 92, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, object) == 96, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, uniqueID) == 112, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, processReplacing) == 120, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, processDoubleReplacing) == 128, "EffectRecord layout (64-bit)");
static_assert(offsetof(EffectRecord, future) == 136, "EffectRecord layout (64-bit)");
#else
#error "unsupported pointer width"
#endif

}  // namespace mpc

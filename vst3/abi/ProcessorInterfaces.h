/*
 * Defines what a host and a plug-in exchange while audio runs. The host settles the buses and the
 * ProcessSetup while the component is inactive, then calls setActive, setProcessing and, for each
 * block, process; to stop, it undoes the two switches in reverse order. ProcessData gathers one
 * block's audio, parameter changes, events and transport by pointer. Those pointers belong to the
 * host and hold only during the call, so anything needed later must be copied.
 */
#pragma once
// The VST 3 processor side: IComponent with its bus records, IAudioProcessor
// with the block's records (ProcessSetup, ProcessData, AudioBusBuffers, the
// host's ProcessContext), the event and parameter-change lists a block
// carries, and IProcessContextRequirements.

#include <cstddef>

#include "vst3/abi/Types.h"

namespace mpc::vst3 {

constexpr MediaType kAudio = 0;
constexpr MediaType kEvent = 1;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;
constexpr BusType kMain = 0;
constexpr BusType kAux = 1;
constexpr uint32_t kDefaultActive = 1 << 0;
constexpr SpeakerArrangement kSpeakerStereo = 0x3;  // left and right

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

class IComponent : public IPluginBase {
public:
    // Writes 16 raw bytes, not text; the host passes them to the factory's createInstance, so they
    // must equal the cid of the controller's class there.
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    // What this writes comes back to setState and also goes to the controller's setComponentState,
    // so a format change touches all three.
    virtual tresult getState(IBStream* state) = 0;
    static constexpr Uid iid = Uid::of(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

protected:
    ~IComponent() = default;
};

constexpr int32_t kRealtime = 0;
constexpr int32_t kPrefetch = 1;
constexpr int32_t kOffline = 2;
constexpr int32_t kSample32 = 0;
constexpr int32_t kSample64 = 1;

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // Upper bound for ProcessData::numSamples; buffers sized from it in setupProcessing spare
    // process from allocating.
    int32_t maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, channel 0 lowest: 0x3 marks both channels of a stereo bus as silent.
    // The samples must still be zeros.
    uint64_t silenceFlags;
    // symbolicSampleSize picks the member: kSample32 the float pointers, kSample64 the double
    // ones.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// The host's transport for a block; state says which fields hold.
struct ProcessContext {
    uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64_t systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    // In quarter notes per minute: at 120 and 48000 Hz a quarter note lasts 48000 * 60 / 120 =
    // 24000 samples.
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    struct {
        uint8_t keyNote;
        uint8_t rootNote;
        int16_t chordMask;
    } chord;
    int32_t smpteOffsetSubframes;
    struct {
        uint32_t framesPerSecond;
        uint32_t flags;
    } frameRate;
    int32_t samplesToNextClock;
};

// The first three bits report transport state, the later ones vouch for fields. A state of 0x602
// means playing (0x2) with projectTimeMusic (0x200) and tempo (0x400) filled in.
constexpr uint32_t kPlaying = 1 << 1;
// Says that looping is on; cycleStartMusic and cycleEndMusic still need kCycleValid before they
// are read.
constexpr uint32_t kCycleActive = 1 << 2;
constexpr uint32_t kRecording = 1 << 3;
constexpr uint32_t kSystemTimeValid = 1 << 8;
constexpr uint32_t kProjectTimeMusicValid = 1 << 9;
constexpr uint32_t kTempoValid = 1 << 10;
constexpr uint32_t kBarPositionValid = 1 << 11;
constexpr uint32_t kCycleValid = 1 << 12;
constexpr uint32_t kTimeSigValid = 1 << 13;
constexpr uint32_t kContTimeValid = 1 << 17;

struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};

// The order differs from NoteOnEvent: velocity sits at byte 4 here but at 8 there, where byte 4 is
// tuning. Reading the wrong union member therefore swaps meanings without an error.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

struct DataEvent {
    uint32_t size;
    uint32_t type;
    // Memory the event doesn't own: copying an Event copies this pointer, not the bytes.
    const uint8_t* bytes;
};

struct NoteExpressionValueEvent {
    uint32_t typeId;
    int32_t noteId;
    double value;
};

struct NoteExpressionTextEvent {
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLen;
    const char16* text;
};

constexpr uint16_t kNoteOnEvent = 0;
constexpr uint16_t kNoteOffEvent = 1;
constexpr uint16_t kDataEvent = 2;

// The union holds the largest event kinds; the others (poly pressure, chord,
// scale, legacy controller output) are no larger.
struct Event {
    int32_t busIndex;
    int32_t sampleOffset;
    TQuarterNotes ppqPosition;
    uint16_t flags;
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32_t getEventCount() = 0;
    virtual tresult getEvent(int32_t index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static constexpr Uid iid = Uid::of(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

protected:
    ~IEventList() = default;
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    // Offsets count from the block's start and rise with index; the value is normalized.
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
    static constexpr Uid iid = Uid::of(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    // Returns the queue for id, to which points are then added, and puts its position in index.
    // The queue belongs to the list, so the caller doesn't release it.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
    static constexpr Uid iid = Uid::of(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

protected:
    ~IParameterChanges() = default;
};

struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // Can be 0 when a host only delivers parameter changes; audio buffers may then be absent.
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    // May be null, so test it before reading state.
    ProcessContext* processContext;
};

constexpr uint32_t kNoTail = 0;
constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

class IAudioProcessor : public FUnknown {
public:
    // kResultFalse turns the proposal down; the host can then ask getBusArrangement what the
    // plug-in keeps. Each set bit is one speaker, so 0x3 asks for two channels.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                       int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;
    static constexpr Uid iid = Uid::of(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

protected:
    ~IAudioProcessor() = default;
};

// These bits are numbered apart from ProcessContext's: kNeedTempo is 1 << 6 while kTempoValid is 1
// << 10, the value of kNeedTransportState here. The two sets can't be mixed.
constexpr uint32_t kNeedProjectTimeMusic = 1 << 2;
constexpr uint32_t kNeedBarPositionMusic = 1 << 3;
constexpr uint32_t kNeedCycleMusic = 1 << 4;
constexpr uint32_t kNeedTempo = 1 << 6;
constexpr uint32_t kNeedTimeSignature = 1 << 7;
constexpr uint32_t kNeedTransportState = 1 << 10;

class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32_t getProcessContextRequirements() = 0;
    static constexpr Uid iid = Uid::of(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

protected:
    ~IProcessContextRequirements() = default;
};

constexpr bool kPointers64 = sizeof(void*) == 8;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit pointers");

static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268,
              "BusInfo layout");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");
// Four bytes of padding follow numChannels. With 4-byte pointers the union ends at 20 and the tail
// is padded to 24, which relies on uint64_t being 8-byte aligned.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers layout");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
                  offsetof(ProcessContext, projectTimeMusic) == 40 &&
                  offsetof(ProcessContext, barPositionMusic) == 48 && offsetof(ProcessContext, cycleStartMusic) == 56 &&
                  offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
                  offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
                  offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext layout");
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, velocity) == 8, "NoteOnEvent layout");
// The leading fields end at byte 20, and the union's alignment moves it to 24. Its largest member
// is NoteExpressionTextEvent, 24 bytes with 8-byte pointers; with 4-byte ones NoteOnEvent's 20
// bytes round up to 24, so Event is 48 either way.
static_assert(sizeof(Event) == 48 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
                  offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24,
              "Event layout");
// Five int32_t fields take 20 bytes. With 8-byte pointers a 4-byte gap and seven pointers give 24
// + 56 = 80; with 4-byte ones the sum is 20 + 28 = 48.
static_assert(sizeof(ProcessData) == (kPointers64 ? 80 : 48) &&
                  offsetof(ProcessData, inputs) == (kPointers64 ? 24 : 20) &&
                  offsetof(ProcessData, processContext) == (kPointers64 ? 72 : 44),
              "ProcessData layout");

}  // namespace mpc::vst3

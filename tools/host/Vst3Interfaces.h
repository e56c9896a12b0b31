/*
 * Declares the function tables and plain records through which a host and a separately built
 * plug-in call each other. A caller asks an object for an interface by its 16-byte id and then
 * calls by table slot, so the order of the virtual methods binds as firmly as their signatures.
 * Records travel by pointer or reference and are read by offset, which static_asserts pin for the
 * larger ones. Reordering, inserting or resizing a member can still compile and yet break calls
 * into a plug-in. The usual path runs from the factory to a component, and from there to its
 * processor and controller.
 */
#pragma once
// The VST 3 interfaces and records as this host declares them, in its own
// namespace: a plug-in's objects are of its classes and the host's of these,
// as between any host and plug-in, so that a check that compares the two
// sides' class names sees what a real host's calls would meet. Written from
// the published ABI for Linux; the layouts are checked below for 32- and
// 64-bit targets.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host::vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64_t;
using TQuarterNotes = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using CtrlNumber = int16_t;

// Linux values; kResultOk and kResultTrue are the same.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
// The failure codes here are positive and only kNoInterface is negative, so a sign test does not
// find failures; compare with kResultOk.
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

// An interface or class id: on Linux the four 32-bit words of its written
// form, each stored most significant byte first.
struct Uid {
    // Unsigned bytes, while the calls take const char*, so callers cast the array when they pass
    // an id.
    uint8_t bytes[16];

    // Shifting rather than copying memory gives the same bytes on any machine's byte order:
    // 0x22888DDB becomes 22 88 8D DB.
    static constexpr Uid of(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t words[4] = {a, b, c, d};
        Uid id{};
        for (int w = 0; w < 4; ++w) {
            // The shifts run 24, 16, 8, 0. Word 1 with k = 2 lands in byte 6.
            for (int k = 0; k < 4; ++k) id.bytes[4 * w + k] = static_cast<uint8_t>(words[w] >> (24 - 8 * k));
        }
        return id;
    }
    // The 16 bytes at a host's pointer, read without assuming their alignment.
    bool matches(const char* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
};

// Its three methods fill slots 0 to 2 of every table below, since each interface derives from it
// directly or through another.
class FUnknown {
public:
    // On success the object comes back with a reference added, which the caller must give back
    // through release().
    virtual tresult queryInterface(const char* iid, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    static constexpr Uid iid = Uid::of(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    // Not virtual, because a virtual destructor would take table slots and shift all later
    // methods. Protected, so that nobody deletes through an interface pointer; release() ends the
    // use of an object.
    ~FUnknown() = default;
};

// Adds slots 3 and 4. A successful initialize() is paired with one terminate(), which comes before
// the last release().
class IPluginBase : public FUnknown {
public:
    // The context is the host's own object; Vst3Instance passes its HostApplication, which the
    // plug-in can query for IHostApplication.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static constexpr Uid iid = Uid::of(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

protected:
    ~IPluginBase() = default;
};

// seek modes: kIBSeekSet 0, kIBSeekCur 1, kIBSeekEnd 2.
class IBStream : public FUnknown {
public:
    // A success may deliver fewer bytes than asked for, so a reader goes by numBytesRead and
    // repeats until it has enough or gets 0.
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* pos) = 0;
    static constexpr Uid iid = Uid::of(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

protected:
    ~IBStream() = default;
};

// The base that pos is added to: the start, the current position or the end. With the last, a
// negative pos reaches back into the data.
constexpr int32_t kIBSeekSet = 0;
constexpr int32_t kIBSeekCur = 1;
constexpr int32_t kIBSeekEnd = 2;

// Text fields and buffers are sized in units, not bytes, so a 128-unit name takes 256 bytes in a
// record.
static_assert(sizeof(char16) == 2 && sizeof(String128) == 256, "String128 is 128 UTF-16 code units");
static_assert(sizeof(Uid) == 16, "ids are 16 bytes");
// A data member added to FUnknown would fail here; a caller built elsewhere expects nothing but
// the table pointer.
static_assert(sizeof(FUnknown) == sizeof(void*), "an interface is one table pointer");

// The strings take 64 + 256 + 128 = 448 bytes, so flags sits at 448 without padding.
struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};
constexpr int32_t kFactoryUnicode = 1 << 4;

// cardinality
constexpr int32_t kManyInstances = 0x7FFFFFFF;

// cid is 16 raw bytes, not text: it may contain zeros and has no terminator. It goes back to
// createInstance() unchanged, as Vst3Instance does.
struct PClassInfo {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};

// Begins with the same fields as PClassInfo, so classFlags starts at 116, where the shorter record
// ends.
struct PClassInfo2 {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only the name and the last three strings are wide; category and subCategories stay narrow. The
// 64-unit name takes 128 bytes, which moves classFlags from 116 to 180.
struct PClassInfoW {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    // cid picks the class and iid the interface wanted of it. The object comes back as a pointer
    // to that very interface, so the caller may cast it to nothing else, and it owns one
    // reference.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;
    static constexpr Uid iid = Uid::of(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

protected:
    ~IPluginFactory() = default;
};

// Keeps the seven slots of IPluginFactory and adds slot 7. An object known only as IPluginFactory
// may have a shorter table, so ask for this id before calling the new method.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
    static constexpr Uid iid = Uid::of(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

protected:
    ~IPluginFactory2() = default;
};

// Adds slots 8 and 9 in the same way, under an id of its own.
class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = Uid::of(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

protected:
    ~IPluginFactory3() = default;
};

// The module's exports.
using GetFactoryFunction = IPluginFactory* (*)();
using ModuleEntryFunction = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunction = bool (*)();

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
// category starts at 16 + 4 = 20 and name at 20 + 32 = 52; the end at 116 is already a multiple of
// four.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52,
              "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 layout");
// The three wide strings at the end take 128 bytes each, from 312 to 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW layout");

// Buses are numbered separately for each pair of media type and direction, so an index means
// nothing without both.
constexpr MediaType kAudio = 0;
constexpr MediaType kEvent = 1;
constexpr BusDirection kInput = 0;
constexpr BusDirection kOutput = 1;
constexpr BusType kMain = 0;
constexpr BusType kAux = 1;
constexpr uint32_t kDefaultActive = 1 << 0;
// One bit stands for one speaker, so the bits set give the channel count: 0x3 has two.
constexpr SpeakerArrangement kSpeakerStereo = 0x3;  // left and right

// Three 32-bit fields and 256 bytes of name put busType at 268.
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

// The component is the object the factory makes; the other faces are asked of it. Its own methods
// follow the five slots of IPluginBase.
class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    // Switched on after setupProcessing() and before setProcessing(1), and off only after
    // setProcessing(0).
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    // The bytes written here go back through setState() and also to the controller's
    // setComponentState(), which is how the two halves come to agree.
    virtual tresult getState(IBStream* state) = 0;
    static constexpr Uid iid = Uid::of(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

protected:
    ~IComponent() = default;
};

constexpr int32_t kRealtime = 0;
constexpr int32_t kPrefetch = 1;
constexpr int32_t kOffline = 2;
// Says which member of the AudioBusBuffers union holds the channel pointers; the wrong one would
// read floats as doubles.
constexpr int32_t kSample32 = 0;
constexpr int32_t kSample64 = 1;

// The three 32-bit fields end at 12, but sampleRate must sit at 16. A target that aligns double to
// four bytes would put it at 12 and fail the assertion below.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    SampleRate sampleRate;
};

// One bus of a block. Buses are passed as an array, so the size of 24 is also the step from one to
// the next; with 32-bit pointers the last four bytes are padding.
struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, bit 0 for the first: 0x3 marks both channels of a stereo bus as silent.
    uint64_t silenceFlags;
    // Points to an array of numChannels pointers, one buffer per channel, not to interleaved
    // samples.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// The host's transport for a block; state says which fields hold.
struct ProcessContext {
    // Check the matching bit before reading an optional field. Four bytes of padding follow, which
    // put sampleRate at 8.
    uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64_t systemTime;
    TSamples continousTimeSamples;
    // Positions in music count quarter notes: at a tempo of 120, one second is 2.0.
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    // One, one and two bytes make four, so smpteOffsetSubframes follows at 92 and frameRate at 96.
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

// Bits 1 to 3 describe the transport, the higher ones say which fields hold. Vst3Instance sends 2
// + 512 + 1024 + 8192 = 9730 while playing and 9728 when stopped.
constexpr uint32_t kPlaying = 1 << 1;
constexpr uint32_t kCycleActive = 1 << 2;
constexpr uint32_t kRecording = 1 << 3;
constexpr uint32_t kSystemTimeValid = 1 << 8;
constexpr uint32_t kProjectTimeMusicValid = 1 << 9;
constexpr uint32_t kTempoValid = 1 << 10;
constexpr uint32_t kBarPositionValid = 1 << 11;
constexpr uint32_t kCycleValid = 1 << 12;
constexpr uint32_t kTimeSigValid = 1 << 13;
constexpr uint32_t kContTimeValid = 1 << 17;

// velocity runs from 0 to 1, not to 127 as in MIDI, while pitch is the MIDI note number.
struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};

// Not a shortened NoteOnEvent: velocity is at 4 here and at 8 there, so reading one as the other
// gives the tuning for the velocity.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

// Copying the event copies only the pointer; the bytes stay with the sender and must last until
// the receiver has read them.
struct DataEvent {
    uint32_t size;
    uint32_t type;
    const uint8_t* bytes;
};

struct NoteExpressionValueEvent {
    uint32_t typeId;
    int32_t noteId;
    double value;
};

// The text is borrowed through a pointer too. With 64-bit pointers this is the largest kind at 24
// bytes.
struct NoteExpressionTextEvent {
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLen;
    const char16* text;
};

// Note on is 0, so a zeroed Event already counts as one; other kinds must set type.
constexpr uint16_t kNoteOnEvent = 0;
constexpr uint16_t kNoteOffEvent = 1;
constexpr uint16_t kDataEvent = 2;

// The union holds the largest event kinds; the others (poly pressure, chord,
// scale, legacy controller output) are no larger.
struct Event {
    int32_t busIndex;
    // Counted in frames from the start of the block, not of the song.
    int32_t sampleOffset;
    TQuarterNotes ppqPosition;
    uint16_t flags;
    uint16_t type;
    // type tells which member holds. The union starts at 24; its largest member takes 24 bytes
    // with 64-bit pointers and 20 with 32-bit ones, and padding brings both to 48.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
    };
};

// getEvent() copies into the caller's record, so what the caller then changes does not touch the
// list.
class IEventList : public FUnknown {
public:
    virtual int32_t getEventCount() = 0;
    virtual tresult getEvent(int32_t index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
    static constexpr Uid iid = Uid::of(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

protected:
    ~IEventList() = default;
};

// The changes of one parameter within one block, each an offset in frames and a normalised value.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
    static constexpr Uid iid = Uid::of(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

protected:
    ~IParamValueQueue() = default;
};

// Holds a queue for each changed parameter. Its index counts queues, not the controller's
// parameters, so the parameter is known only by getParameterId().
class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    // index is an answer, not a request: it tells where the queue for id sits.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
    static constexpr Uid iid = Uid::of(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

protected:
    ~IParameterChanges() = default;
};

// Five 32-bit fields end at 20. With 64-bit pointers padding moves inputs to 24 and seven pointers
// end at 80; with 32-bit ones they run from 20 to 48.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    // May be null: Vst3Instance sends none until setTransport() has been called.
    ProcessContext* processContext;
};

// Answers of getTailSamples(), otherwise a count of samples; the infinite one must be tested for
// before any arithmetic, as adding to it wraps.
constexpr uint32_t kNoTail = 0;
constexpr uint32_t kInfiniteTail = 0xFFFFFFFFu;

// Not derived from IComponent, so it is reached through queryInterface and carries a reference of
// its own. Vst3Instance calls setBusArrangements, setupProcessing, setActive and setProcessing, in
// that order, before process.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                       int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // numSamples may be lower than the maximum given to setupProcessing(), as in the last block of
    // a render.
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;
    static constexpr Uid iid = Uid::of(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

protected:
    ~IAudioProcessor() = default;
};

// These bits are not those of ProcessContext::state: tempo is bit 6 here and bit 10 there, where
// bit 10 here is the transport state. Mixing the two sets compiles.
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

// Only pointers differ in size between the two targets, so this picks the expected figures for
// ProcessData.
constexpr bool kPointers64 = sizeof(void*) == 8;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit pointers");

static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268,
              "BusInfo layout");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers layout");
// The 4-byte state and its padding put the 8-byte fields on multiples of 8, up to tempo at 72;
// samplesToNextClock ends at 108 and padding makes 112.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
                  offsetof(ProcessContext, projectTimeMusic) == 40 &&
                  offsetof(ProcessContext, barPositionMusic) == 48 && offsetof(ProcessContext, cycleStartMusic) == 56 &&
                  offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
                  offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
                  offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext layout");
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, velocity) == 8, "NoteOnEvent layout");
static_assert(sizeof(Event) == 48 && offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 &&
                  offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24,
              "Event layout");
static_assert(sizeof(ProcessData) == (kPointers64 ? 80 : 48) &&
                  offsetof(ProcessData, inputs) == (kPointers64 ? 24 : 20) &&
                  offsetof(ProcessData, processContext) == (kPointers64 ? 72 : 44),
              "ProcessData layout");

struct ParameterInfo {
    // Identifies the parameter in all value calls; getParameterInfo() alone goes by position, and
    // the two need not match.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps between values, one less than the values: 0 is continuous, 1 a switch,
    // and 3 gives four values at 0, 1/3, 2/3 and 1.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

constexpr int32_t kCanAutomate = 1 << 0;
constexpr int32_t kIsReadOnly = 1 << 1;
constexpr int32_t kIsWrapAround = 1 << 2;
constexpr int32_t kIsList = 1 << 3;
constexpr int32_t kIsHidden = 1 << 4;
constexpr int32_t kIsProgramChange = 1 << 15;
constexpr UnitID kRootUnitId = 0;
// The parent of the root unit; 0 cannot serve for that, being the root's own id.
constexpr UnitID kNoParentUnitId = -1;

// restartComponent's flags.
constexpr int32_t kReloadComponent = 1 << 0;
// The flags combine, so test them by bit: changed values and latency together arrive as 4 + 8 =
// 12.
constexpr int32_t kIoChanged = 1 << 1;
constexpr int32_t kParamValuesChanged = 1 << 2;
constexpr int32_t kLatencyChanged = 1 << 3;

// Called by the controller on the host. An edit by the user is one beginEdit(), any number of
// performEdit() calls and one endEdit() for the same id.
class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;
    static constexpr Uid iid = Uid::of(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

protected:
    ~IComponentHandler() = default;
};

// Declared ahead so that createView() can return a pointer to it.
class IPlugView;

// Has an initialize() of its own through IPluginBase. Vst3Instance asks for it on the component's
// object and therefore initialises and terminates only the component.
class IEditController : public IPluginBase {
public:
    // Takes the component's bytes, while setState() and getState() below deal with the
    // controller's own.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    // No length is passed, so the buffer must hold a full String128.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // Plain values are in the parameter's own unit, normalised ones from 0 to 1;
    // plainParamToNormalized() goes the other way.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // Changes the controller's view alone; the processor learns of a value through a block's
    // parameter changes.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;
    static constexpr Uid iid = Uid::of(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

protected:
    ~IEditController() = default;
};

class IMidiMapping : public FUnknown {
public:
    // id holds only when the answer is kResultOk; any other answer means the controller number is
    // assigned to no parameter.
    virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
    static constexpr Uid iid = Uid::of(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

protected:
    ~IMidiMapping() = default;
};

using ProgramListID = int32_t;
constexpr ProgramListID kNoProgramListId = -1;

// Two ids and the 256-byte name put programListId at 264; it is kNoProgramListId for a unit
// without programs.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Units form a tree through parentUnitId, and each may name a program list. Lists are found by
// index first, and their programs then by list id and program index.
class IUnitInfo : public FUnknown {
public:
    virtual int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
    virtual int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, char16* name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                   char16* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                        char16* name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
    static constexpr Uid iid = Uid::of(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

protected:
    ~IUnitInfo() = default;
};

class IHostApplication : public FUnknown {
public:
    // As with the other names, the caller provides 128 units.
    virtual tresult getName(char16* name) = 0;
    virtual tresult createInstance(char* cid, char* iid, void** object) = 0;
    static constexpr Uid iid = Uid::of(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

protected:
    ~IHostApplication() = default;
};

// The id and three 256-byte strings end at 772, and stepCount brings the default value to 776, a
// multiple of 8, so no padding is needed.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
                  offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo layout");
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo layout");
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
                  offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo layout");

// The platform type of an X11 parent window, passed as its id.
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
// The view name a host asks createView for.
constexpr const char* kEditorViewName = "editor";

// Holds edges, not a size: the width is right - left and the height bottom - top.
struct ViewRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Declared ahead because the view and its frame name each other.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // type says how to read parent, so ask isPlatformTypeSupported() first; removed() is the
    // counterpart, called before the parent goes away.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // The plug-in may change the rectangle to a size it accepts, so the caller reads it again
    // afterwards.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
    static constexpr Uid iid = Uid::of(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown {
public:
    // The plug-in asks through this for another size; the host resizes its window and answers with
    // the view's onSize().
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static constexpr Uid iid = Uid::of(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

protected:
    ~IPlugFrame() = default;
};

using FileDescriptor = int;
using TimerInterval = uint64_t;

// Written by the plug-in and called by the host's run loop when the registered descriptor is
// ready, so the plug-in needs no loop of its own.
class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;
    static constexpr Uid iid = Uid::of(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
    static constexpr Uid iid = Uid::of(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

protected:
    ~ITimerHandler() = default;
};

// Asked of the IPlugFrame; it calls the handlers on the host's UI thread.
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Goes by the handler alone, without the descriptor; a handler must be unregistered before it
    // is destroyed, or the loop would call a dead object.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
    static constexpr Uid iid = Uid::of(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

protected:
    ~IRunLoop() = default;
};

static_assert(sizeof(ViewRect) == 16, "ViewRect is four 32-bit edges");

}  // namespace host::vst3

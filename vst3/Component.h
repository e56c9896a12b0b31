#pragma once
// One instance as a VST 3 host sees it: a single object that is component,
// processor and controller at once (IComponent, IAudioProcessor,
// IEditController, IUnitInfo, IProcessContextRequirements, IMidiMapping),
// over one framework plug-in. The host may hold it through any of its
// interfaces and release them in any order; the last release deletes it.
//
// The processor and the controller keep two views of the values, as the
// format has them: the plug-in's cells change only through process()'s
// change queues and the component's state; the controller keeps what the
// host shows and edits, brought in line by the component's state and by a
// factory sound's selection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Plugin.h"
#include "core/SegmentLoop.h"
#include "vst3/HostTransport.h"
#include "vst3/abi/ControllerInterfaces.h"
#include "vst3/abi/ProcessorInterfaces.h"

namespace mpc::vst3 {

// IComponent and IEditController both have setState and getState with the
// same signature but different meaning; these two give each its own name.
class ComponentFace : public IComponent {
public:
    tresult setState(IBStream* state) final { return setProcessorState(state); }
    tresult getState(IBStream* state) final { return getProcessorState(state); }
    virtual tresult setProcessorState(IBStream* state) = 0;
    virtual tresult getProcessorState(IBStream* state) = 0;

protected:
    ~ComponentFace() = default;
};

class ControllerFace : public IEditController {
public:
    tresult setState(IBStream* state) final { return setControllerState(state); }
    tresult getState(IBStream* state) final { return getControllerState(state); }
    virtual tresult setControllerState(IBStream* state) = 0;
    virtual tresult getControllerState(IBStream* state) = 0;

protected:
    ~ControllerFace() = default;
};

// The control that MIDI controllers 120 and 123 are mapped to, and the one
// that selects a factory sound: beyond the plug-in's own ids so that they
// never meet.
constexpr ParamID kSilenceParamId = 0x10000;
constexpr ParamID kProgramParamId = 0x10001;
// The root unit's one program list, the factory sounds.
constexpr ProgramListID kSoundListId = 1;

// Parameter change points one block can carry; later ones are dropped.
constexpr int32_t kMaxChangePoints = 4096;
// The least room in which channels the host leaves out are rendered;
// setupProcessing makes room for its largest block.
constexpr int32_t kSpareFrames = 1024;
constexpr int32_t kMaxChannels = 4;

class Component final : public ComponentFace,
                        public IAudioProcessor,
                        public ControllerFace,
                        public IUnitInfo,
                        public IProcessContextRequirements,
                        public IMidiMapping {
public:
    Component();

    // FUnknown
    tresult queryInterface(const char* iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // IPluginBase
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent
    tresult getControllerClassId(char* classId) override;
    tresult setIoMode(IoMode mode) override;
    int32_t getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setProcessorState(IBStream* state) override;
    tresult getProcessorState(IBStream* state) override;

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                               int32_t numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
    uint32_t getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32_t getTailSamples() override;

    // IEditController
    tresult setComponentState(IBStream* state) override;
    tresult setControllerState(IBStream* state) override;
    tresult getControllerState(IBStream* state) override;
    int32_t getParameterCount() override;
    tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // IUnitInfo
    int32_t getUnitCount() override;
    tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) override;
    int32_t getProgramListCount() override;
    tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32_t programIndex, char16* name) override;
    tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                           char16* attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch, char16* name) override;
    UnitID getSelectedUnit() override;
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel, UnitID& unitId) override;
    tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) override;

    // IProcessContextRequirements
    uint32_t getProcessContextRequirements() override;

    // IMidiMapping
    tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                        ParamID& id) override;

    // For the editor view, on the host's UI thread: the plug-in, and the
    // host's handler with a reference for the caller (null without one).
    Plugin& viewPlugin() { return *plugin; }
    // Counts the changes of the controller's view, each after its store.
    uint32_t viewChanges() const { return shownChanges.load(std::memory_order_acquire); }
    IComponentHandler* viewHandler();

private:
    ~Component();

    bool isParameter(ParamID id) const { return id < static_cast<ParamID>(plugin->numParameters()); }
    int32_t numSounds() const { return static_cast<int32_t>(plugin->programs.size()); }
    // The sound a normalised value of the program-change control selects.
    int32_t soundAt(ParamValue normalized) const;
    // Host threads: the controller's view of the values a state holds, or of
    // a factory sound.
    bool showState(const std::vector<uint8_t>& bytes);
    void showSound(int32_t sound);
    // Audio thread: a sound's values into the host's output changes.
    void reportSound(int32_t sound, int32_t offset);
    static tresult readStream(IBStream* state, std::vector<uint8_t>& bytes);
    // The fields of the host's ProcessData that a call reads.
    struct Call {
        int32_t numSamples;
        int32_t numOutputs;
        AudioBusBuffers* outputs;
        IParameterChanges* inputParameterChanges;
        IParameterChanges* outputParameterChanges;
        IEventList* inputEvents;
        ProcessContext* processContext;
    };
    // Audio thread: the block's events and change points into one list.
    void collectEvents(IEventList* events, int32_t claimed, int32_t numFrames);
    void collectChanges(IParameterChanges* changes, int32_t claimed, int32_t numFrames);
    // Inlined into process, which every block runs through.
    [[gnu::always_inline]] inline void readContext(const ProcessContext* host);
    [[gnu::always_inline]] inline void markSilence(const Call& data, uint32_t silent);
    [[gnu::always_inline]] inline void findOutputs(const Call& data);
    void silence(const Call& data);
    [[gnu::always_inline]] inline bool processWhole(const Call& data, IEventList* events, int32_t claimed);
    bool processInSegments(const Call& data, IParameterChanges* list, int32_t queues, IEventList* events,
                           int32_t claimed);

    std::atomic<uint32_t> references{1};
    std::unique_ptr<Plugin> plugin;
    std::mutex handlerLock;  // host threads only
    IComponentHandler* handler = nullptr;
    std::atomic<bool> initialized{false};
    std::atomic<bool> active{false};
    // The controller's view: the plug-in's parameters by index, then the
    // silence and program-change controls.
    std::unique_ptr<std::atomic<double>[]> shown;
    std::atomic<double> shownSilence{0.0};
    std::atomic<double> shownSound{0.0};
    std::atomic<uint32_t> shownChanges{0};

    // Audio thread only; activation, with processing off, resets the transport.
    SegmentLoop loop;
    IParameterChanges* outputChanges = nullptr;  // the block's, or null
    TimedChange changes[kMaxChangePoints + kMaxMidiMessages] = {};
    TimedChange sorting[kMaxChangePoints + kMaxMidiMessages] = {};
    int32_t numChanges = 0;
    int32_t numPoints = 0;  // parameter change points among the changes
    int32_t numMidi = 0;    // notes and silence requests among them
    // The call's notes as the host placed them, before they join the changes.
    MidiMessage notes[kMaxMidiMessages] = {};
    int32_t numNotes = 0;
    // The transport of the loop, to the block runner of a call run whole.
    struct TransportOfLoop final : BlockHost {
        TransportOfLoop(SegmentLoop& loop, const Plugin& plugin) : loop(loop), plugin(plugin) {}
        void fillTransport(mpc::ProcessContext& context) override;
        SegmentLoop& loop;
        const Plugin& plugin;
    };
    TransportOfLoop transportOfLoop{loop, *plugin};
    uint32_t allChannels = 0;  // the bits of every channel the plug-in has
    HostPosition position;     // the last block's, rewritten from each record
    // The figures of the last record the transport followed where it gave a
    // beat, so that a record of the same figures needs only its beat and
    // frame; none (kNoFigures) after a reset.
    RecordFigures heldFigures{kNoFigures, 0, 0};
    void forgetFigures() { heldFigures.state = kNoFigures; }
    float* hostOutputs[kMaxChannels] = {};
    uint32_t givenChannels = 0;  // bits of the channels hostOutputs has
    // The host's output records that hostOutputs was read from, as they
    // were: a call that brings them alike, with the same channel pointers,
    // need not read them again. keptBuses is -1 where nothing is kept.
    struct KeptBus {
        int32_t numChannels;
        float** buffers;
        float* pair[2];  // where every bus was a pair of channels given
    };
    const AudioBusBuffers* keptRecords = nullptr;
    int32_t keptBuses = -1;
    bool keptPairs = false;
    KeptBus keptBus[kMaxChannels] = {};
    [[gnu::always_inline]] inline bool sameOutputs(const AudioBusBuffers* records, int32_t buses) const;
    // The plug-in's output buses as process reads them, formed once.
    struct OutputBus {
        int32_t firstChannel;
        int32_t channels;
        uint32_t bits;  // the bus's channels as the plug-in's silent-channel bits
    };
    OutputBus outputLayout[kMaxChannels] = {};
    int32_t numOutputBuses = 0;
    // Each bus's silence flags by the plug-in's silent-channel bits.
    static constexpr uint32_t kChannelBits = (1u << kMaxChannels) - 1;
    uint64_t busSilence[kChannelBits + 1][kMaxChannels] = {};
};

}  // namespace mpc::vst3

#pragma once
// One CLAP instance over one framework plug-in: the plug-in record the host
// holds, and what the function tables of the record and its extensions do.
//
// Threads, as the format rules them: init, destroy, activate, deactivate,
// state, preset loading and every other extension call on the main thread;
// start_processing, stop_processing, reset and process on the audio thread,
// as is params.flush while active (on the main thread while inactive). A
// host that offers the thread check has a main-thread call from any other
// thread refused. Nothing on the audio thread allocates, locks or calls the host.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "clap/EditorGui.h"
#include "clap/HostTransport.h"
#include "clap/abi/Entry.h"
#include "clap/abi/Events.h"
#include "clap/abi/Extensions.h"
#include "core/Plugin.h"
#include "core/SegmentLoop.h"

namespace mpc::clap {

// Parameter values one call can carry (MIDI messages: kMaxMidiMessages);
// later ones are dropped.
constexpr int32_t kMaxChangePoints = 4096;
// The most events a call reads, whatever count its list claims: room for
// every change point and MIDI message a call keeps, and as many again.
constexpr uint32_t kMaxEventsRead = 2 * (kMaxChangePoints + kMaxMidiMessages);
constexpr int32_t kMaxChannels = 4;
// The least room of the buffers that stand in for channels the host left out.
constexpr int32_t kSpareFrames = 1024;

class Instance final {
public:
    explicit Instance(const HostRecord* host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const PluginRecord* record() const { return &record_; }
    // The instance behind a record the host hands back; null for a record
    // that is not one of ours.
    static Instance* of(const PluginRecord* record);

    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    ProcessStatus process(const Process* process);
    void onMainThread() {}

    // params
    uint32_t paramCount() const;
    bool paramInfo(uint32_t index, ParamInfo* info) const;
    bool paramValue(Id id, double* value) const;
    bool valueToText(Id id, double value, char* buffer, uint32_t capacity) const;
    bool textToValue(Id id, const char* text, double* value) const;
    void flush(const InputEvents* in, const OutputEvents* out);

    // state and presets
    bool save(const OutputStream* stream);
    bool load(const InputStream* stream);
    bool loadPreset(uint32_t locationKind, const char* location, const char* loadKey);

    uint32_t latency() const;
    uint32_t tail() const;
    bool onMain() const;
    bool isActive() const { return active.load(); }
    Plugin& plugin() { return *object; }

    // gui (main thread): the editor module's view, when the module is there
    // and the host has the timer support to drive it.
    bool canShowEditor() const;
    bool createGui();
    void destroyGui();
    EditorGui* gui() { return editorGui.get(); }

private:
    bool isParameter(Id id) const { return id < static_cast<Id>(object->numParameters()); }
    // The call's events in their order: values and positions to the loop at
    // their frames, MIDI held until the values at its frame are in.
    void readEvents(const InputEvents* in, uint32_t numFrames, SegmentLoop* loop);
    // The call's blocks, its first position followed.
    bool render(const Process& data);
    // The events the list holds, at most kMaxEventsRead; list is its record.
    uint32_t eventCount(const InputEvents* in, InputEvents& list);
    void readList(const InputEvents* in, const InputEvents& list, uint32_t count, uint32_t numFrames,
                  SegmentLoop* loop);
    void value(SegmentLoop* loop, uint32_t frame, const ParamValueEvent& event);
    void hold(const MidiMessage& message);
    void feedHeld(SegmentLoop& loop, uint32_t beforeFrame);
    void findOutputs(const Process& process);
    void silence(uint32_t numFrames);
    void markConstant(const Process& process, uint32_t silent);
    void tellHostValuesChanged();

    PluginRecord record_;
    const HostRecord* host;
    const void* hostParams = nullptr;
    const void* hostThreadCheck = nullptr;
    const void* hostPresetLoad = nullptr;
    std::unique_ptr<Plugin> object;
    EditorEdits editorEdits;
    std::unique_ptr<EditorGui> editorGui;
    bool initialized = false;
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};

    // Audio thread only (and the main thread while inactive).
    SegmentLoop loop;
    MidiMessage held[kMaxMidiMessages] = {};
    int32_t numHeld = 0;
    int32_t heldFed = 0;
    int32_t numMidi = 0;
    int32_t numPoints = 0;
    float* hostOutputs[kMaxChannels] = {};
    // Each output port's channels among hostOutputs, from the plug-in's buses.
    struct PortChannels {
        uint32_t first;
        uint32_t count;
    };
    PortChannels portChannels[kMaxChannels] = {};
    uint32_t numPorts = 0;
    HeldFigures heldFigures;
};

}  // namespace mpc::clap

#pragma once
// A CLAP host for the tests and tools: opens a .clap file as hosts do
// (dlopen, clap_entry, init with the file's path, the plug-in factory) and
// drives instances through the plug-in record and its extensions, with the
// host's own record, event lists, transport, output buffers and state
// streams that move a chosen number of bytes a call. Built on the host's own
// declarations (ClapAbi.h), never the adapter's.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/ClapAbi.h"
#include "tools/host/ClapGuiSupport.h"

namespace host::clap {

using namespace host::clapabi;
using Channels = std::vector<std::vector<float>>;

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ClapModule {
public:
    // Throws LoadError when the file does not load, has no entry or its init fails.
    explicit ClapModule(const std::string& path);
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    const clap_plugin_factory_t* pluginFactory() const { return factory_; }
    // The first plug-in's descriptor.
    const clap_plugin_descriptor_t& descriptor() const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// A block's input events, each stored whole as the host made it.
class EventQueue {
public:
    void addNote(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel = 0, int16_t port = 0,
                 int32_t noteId = -1);
    void addNoteOn(uint32_t time, int16_t key, double velocity) { addNote(CLAP_EVENT_NOTE_ON, time, key, velocity); }
    void addMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port = 0);
    void addParam(uint32_t time, uint32_t id, double value, uint16_t space = 0);
    void addTransport(uint32_t time, const clap_event_transport_t& transport);
    // Any bytes as an event, its header first.
    void addRaw(const void* event, size_t size);
    void clear() { events_.clear(); }
    size_t count() const { return events_.size(); }

    // What the list tells the plug-in: its size may claim more than it holds,
    // with null (or, when lyingGivesJunk, a zeroed header) past the real ones.
    uint32_t claimedSize = 0;
    bool lies = false;
    bool lyingGivesJunk = false;
    const clap_input_events_t* list() const { return &list_; }

private:
    static uint32_t sizeOf(const clap_input_events_t* list);
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index);
    std::vector<std::vector<uint64_t>> events_;  // 8-byte aligned storage
    clap_event_header_t junk_{};
    clap_input_events_t list_{this, &EventQueue::sizeOf, &EventQueue::get};
};

// A transport record as hosts fill it.
clap_event_transport_t transportAt(bool playing, double tempo, double beats, double seconds = 0.0);

class ClapInstance {
public:
    struct Options {
        bool offerExtensions = true;  // thread check, params and preset load
        std::string pluginId;         // the factory's first plug-in when empty
    };
    // Throws LoadError when the factory makes no instance or it refuses init.
    explicit ClapInstance(const ClapModule& module) : ClapInstance(module.pluginFactory(), Options()) {}
    ClapInstance(const ClapModule& module, const Options& options) : ClapInstance(module.pluginFactory(), options) {}
    // From a factory got otherwise (a module linked into the program).
    ClapInstance(const clap_plugin_factory_t* factory, const Options& options);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    // activate and start_processing, as a host starts an instance.
    bool start(double sampleRate, uint32_t maxFrames, uint32_t minFrames = 1);
    void stop();
    // One block on outputs filled with NaN, with the queued events (then
    // cleared) and the transport if one is set; the plug-in's answer. The
    // outputs hold the block after it.
    int32_t processBlock(uint32_t frames);
    // The same into the host's own four channels, any of them null.
    int32_t processInto(float* const* channels, uint32_t frames);
    // The constant mask the plug-in left in a port's record (~0 before the call).
    uint64_t constantMask(uint32_t port) const { return buffers_.at(port).constant_mask; }
    Channels render(int64_t totalFrames, int32_t blockSize,
                    const std::function<void(int64_t first, int32_t frames)>& beforeBlock = {});

    // state through streams that move at most the given bytes a call
    bool saveState(std::vector<uint8_t>& bytes, uint64_t bytesPerCall = UINT64_MAX);
    bool loadState(const std::vector<uint8_t>& bytes, uint64_t bytesPerCall = UINT64_MAX);

    // params
    uint32_t paramCount() const;
    clap_param_info_t paramInfo(uint32_t index) const;
    double value(uint32_t id) const;
    std::string text(uint32_t id, double value) const;
    bool fromText(uint32_t id, const std::string& text, double& value) const;
    void flush();  // the queued events through params.flush

    const clap_plugin_t* plugin = nullptr;
    EventQueue events;
    bool hasTransport = false;
    clap_event_transport_t transport{};
    // The output ports and channels the host hands over.
    uint32_t outputPorts = 2;
    uint32_t channelsPerPort = 2;
    // Samples past the block in each channel, NaN before and to be NaN after.
    uint32_t slack = 0;
    // Null audio_outputs, or a port without data32.
    bool nullOutputs = false;
    bool nullChannelArray = false;
    Channels outputs;
    double sampleRate = 44100.0;

    // What the plug-in asked of the host.
    int rescans = 0;
    int presetsLoaded = 0;
    int presetErrors = 0;
    // Set, the host offers timer and descriptor support, counts flush
    // requests and records what flush and process send it.
    GuiSupport* gui = nullptr;
    // The thread the host calls the main thread; others are refused by it.
    std::thread::id mainThread = std::this_thread::get_id();

private:
    static const void* hostExtension(const clap_host_t* host, const char* id);
    static void hostRequest(const clap_host_t*) {}
    static bool isMainThread(const clap_host_t* host);
    static bool isAudioThread(const clap_host_t* host);
    static void paramsRescan(const clap_host_t* host, uint32_t flags);
    static void paramsClear(const clap_host_t*, uint32_t, uint32_t) {}
    static void paramsRequestFlush(const clap_host_t* host);
    static void presetLoaded(const clap_host_t* host, uint32_t, const char*, const char*);
    static void presetError(const clap_host_t* host, uint32_t, const char*, const char*, int32_t, const char*);

    Options options_;
    clap_host_t host_{};
    bool active_ = false;
    std::thread::id audioThread_;
    std::vector<float*> pointers_;
    std::vector<clap_audio_buffer_t> buffers_;
};

}  // namespace host::clap

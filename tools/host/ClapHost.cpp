/*
 * Loads a plug-in library, makes an instance from its factory and drives it block by block the way
 * a host would. ClapModule owns the library and its factory, and ClapInstance owns one plug-in and
 * the host record that plug-in calls back through. Each block takes its input from the EventQueue
 * and the transport, runs through processInto, then empties the queue and moves the transport on.
 * start must succeed before blocks are processed, and an instance has to be destroyed before the
 * module its code lives in.
 */
#include "tools/host/ClapHost.h"

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace host::clap {

namespace {

constexpr const char kPluginFactory[] = "clap.plugin-factory";
// 2 to the 31st, the scale of CLAP's fixed-point song positions: 1.5 beats is stored as
// 3221225472.
constexpr double kFixedPoint = 2147483648.0;

// The ctx behind one save or load: saveState sets out, loadState sets in, and perCall caps each
// transfer to force short reads and writes.
struct Stream {
    const std::vector<uint8_t>* in = nullptr;
    std::vector<uint8_t>* out = nullptr;
    size_t position = 0;
    uint64_t perCall = UINT64_MAX;
};

int64_t streamRead(const clap_istream_t* stream, void* buffer, uint64_t size) {
    Stream& s = *static_cast<Stream*>(stream->ctx);
    // Can't wrap below zero, because position grows by at most what was left.
    const uint64_t left = s.in->size() - s.position;
    uint64_t n = size < left ? size : left;
    // With 10 bytes held, perCall 4 and a reader asking for 100, the calls give 4, 4, 2 and then
    // 0, which marks the end.
    if (n > s.perCall) n = s.perCall;
    if (n > 0) std::memcpy(buffer, s.in->data() + s.position, n);
    s.position += n;
    return static_cast<int64_t>(n);
}

int64_t streamWrite(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    Stream& s = *static_cast<Stream*>(stream->ctx);
    // A capped write reports fewer bytes than offered, and the plug-in has to offer the rest
    // again: 10 bytes at perCall 4 take three calls.
    const uint64_t n = size < s.perCall ? size : s.perCall;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    s.out->insert(s.out->end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
}

}  // namespace

// The destructor doesn't run when a constructor throws, so each failing branch undoes by hand what
// has succeeded so far: dlclose alone until init has returned true, deinit and then dlclose after
// that.
ClapModule::ClapModule(const std::string& path) : path_(path) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the module's symbols from resolving those of libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw LoadError("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr || entry_->init == nullptr || !entry_->init(path.c_str())) {
        dlclose(handle_);
        throw LoadError(path + " has no clap_entry or refuses to start");
    }
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(kPluginFactory));
    if (factory_ == nullptr || factory_->get_plugin_count(factory_) < 1) {
        entry_->deinit();
        dlclose(handle_);
        throw LoadError(path + " gives no plug-in factory");
    }
}

ClapModule::~ClapModule() {
    // deinit is code inside the library, so it has to run before dlclose.
    entry_->deinit();
    dlclose(handle_);
}

const clap_plugin_descriptor_t& ClapModule::descriptor() const {
    // Index 0 exists because the constructor refuses a factory that counts fewer than one plug-in.
    // The record belongs to the module, so the reference is good only while the module is loaded.
    return *factory_->get_plugin_descriptor(factory_, 0);
}

void EventQueue::addNote(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel, int16_t port,
                         int32_t noteId) {
    clap_event_note_t note{};
    note.header = {sizeof note, time, 0, type, 0};
    note.note_id = noteId;
    note.port_index = port;
    note.channel = channel;
    note.key = key;
    note.velocity = velocity;
    addRaw(&note, sizeof note);
}

void EventQueue::addMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port) {
    clap_event_midi_t midi{};
    midi.header = {sizeof midi, time, 0, CLAP_EVENT_MIDI, 0};
    midi.port_index = port;
    midi.data[0] = status;
    midi.data[1] = data1;
    midi.data[2] = data2;
    addRaw(&midi, sizeof midi);
}

void EventQueue::addParam(uint32_t time, uint32_t id, double value, uint16_t space) {
    clap_event_param_value_t param{};
    param.header = {sizeof param, time, space, CLAP_EVENT_PARAM_VALUE, 0};
    param.param_id = id;
    // -1 is CLAP's wildcard, so the value addresses the parameter as a whole and no single note,
    // port, channel or key.
    param.note_id = -1;
    param.port_index = -1;
    param.channel = -1;
    param.key = -1;
    param.value = value;
    addRaw(&param, sizeof param);
}

void EventQueue::addTransport(uint32_t time, const clap_event_transport_t& transport) {
    clap_event_transport_t event = transport;
    // Replaces the caller's header, so the event's time is the one given here and not one left in
    // the copied record.
    event.header = {sizeof event, time, 0, CLAP_EVENT_TRANSPORT, 0};
    addRaw(&event, sizeof event);
}

void EventQueue::addRaw(const void* event, size_t size) {
    // Rounds up to whole 8-byte words, so 21 bytes take 3 words and the last 3 bytes stay zero.
    // Word storage gives the alignment needed to read the bytes back as an event header.
    std::vector<uint64_t> storage((size + 7) / 8, 0);
    std::memcpy(storage.data(), event, size);
    events_.push_back(std::move(storage));
}

uint32_t EventQueue::sizeOf(const clap_input_events_t* list) {
    const EventQueue& queue = *static_cast<const EventQueue*>(list->ctx);
    return queue.lies ? queue.claimedSize : static_cast<uint32_t>(queue.events_.size());
}

// Events come out in the order they were added, with no sorting by time, so callers should add
// them in time order. The bound is the real count even when the list lies, so a claimed index past
// it doesn't read outside events_.
const clap_event_header_t* EventQueue::get(const clap_input_events_t* list, uint32_t index) {
    EventQueue& queue = *static_cast<EventQueue*>(list->ctx);
    if (index < queue.events_.size()) return reinterpret_cast<const clap_event_header_t*>(queue.events_[index].data());
    return queue.lies && queue.lyingGivesJunk ? &queue.junk_ : nullptr;
}

clap_event_transport_t transportAt(bool playing, double tempo, double beats, double seconds) {
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, 0, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
    t.song_pos_beats = std::llround(beats * kFixedPoint);
    t.song_pos_seconds = std::llround(seconds * kFixedPoint);
    t.tempo = tempo;
    // Bars are four beats long, matching the 4/4 signature below. Beat 9.5 lies in bar 2, which
    // starts at beat 8. floor keeps this right before the song start too: beat -1 is in bar -1,
    // starting at beat -4.
    t.bar_start = std::llround(std::floor(beats / 4.0) * 4.0 * kFixedPoint);
    t.bar_number = static_cast<int32_t>(std::floor(beats / 4.0));
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

ClapInstance::ClapInstance(const clap_plugin_factory_t* factory, const Options& options) : options_(options) {
    host_.clap_version = {1, 2, 0};
    // The callbacks find their instance through this pointer, and the plug-in keeps the address of
    // host_, so the object must stay where it was built. The record is filled before create_plugin
    // because the plug-in may call back from there or from init. gui is still null then, so timer
    // and descriptor support can't be found until a caller sets it.
    host_.host_data = this;
    host_.name = "TUNDRIX test host";
    host_.vendor = "TUNDRIX";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = &ClapInstance::hostExtension;
    host_.request_restart = &ClapInstance::hostRequest;
    host_.request_process = &ClapInstance::hostRequest;
    host_.request_callback = &ClapInstance::hostRequest;
    const std::string id = options.pluginId.empty() ? factory->get_plugin_descriptor(factory, 0)->id : options.pluginId;
    plugin = factory->create_plugin(factory, &host_, id.c_str());
    if (plugin == nullptr) throw LoadError("the factory makes no plug-in " + id);
    if (!plugin->init(plugin)) {
        // The destructor won't run after this throw, so the refused plug-in is destroyed here.
        plugin->destroy(plugin);
        throw LoadError("the plug-in refuses init");
    }
}

ClapInstance::~ClapInstance() {
    // A plug-in must be deactivated before it is destroyed; stop does nothing if activate never
    // succeeded.
    stop();
    plugin->destroy(plugin);
}

const void* ClapInstance::hostExtension(const clap_host_t* host, const char* id) {
    const ClapInstance& self = *static_cast<const ClapInstance*>(host->host_data);
    if (!self.options_.offerExtensions || id == nullptr) return nullptr;
    static const clap_host_thread_check_t threadCheck{&ClapInstance::isMainThread, &ClapInstance::isAudioThread};
    static const clap_host_params_t params{&ClapInstance::paramsRescan, &ClapInstance::paramsClear,
                                           &ClapInstance::paramsRequestFlush};
    // The gui tables are asked first, and an id they don't know falls through to the host's own
    // below.
    if (self.gui != nullptr) {
        if (const void* table = self.gui->extension(id)) return table;
    }
    static const clap_host_preset_load_t presetLoad{&ClapInstance::presetError, &ClapInstance::presetLoaded};
    if (std::strcmp(id, "clap.thread-check") == 0) return &threadCheck;
    if (std::strcmp(id, "clap.params") == 0) return &params;
    if (std::strcmp(id, "clap.preset-load/2") == 0) return &presetLoad;
    return nullptr;
}

void ClapInstance::paramsRequestFlush(const clap_host_t* host) {
    const auto& self = *static_cast<const ClapInstance*>(host->host_data);
    // Only counts the request; the host doesn't flush by itself, so a caller that wants it
    // answered calls flush.
    if (self.gui != nullptr) ++self.gui->flushRequests;
}

bool ClapInstance::isMainThread(const clap_host_t* host) {
    return std::this_thread::get_id() == static_cast<const ClapInstance*>(host->host_data)->mainThread;
}

bool ClapInstance::isAudioThread(const clap_host_t* host) {
    // audioThread_ is the thread of the latest processInto and stays set after that call returns.
    // Before the first block it is a default id, which equals no running thread. One thread can be
    // both main and audio here.
    return std::this_thread::get_id() == static_cast<const ClapInstance*>(host->host_data)->audioThread_;
}

void ClapInstance::paramsRescan(const clap_host_t* host, uint32_t flags) {
    if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0) ++static_cast<ClapInstance*>(host->host_data)->rescans;
}

void ClapInstance::presetLoaded(const clap_host_t* host, uint32_t, const char*, const char*) {
    ++static_cast<ClapInstance*>(host->host_data)->presetsLoaded;
}

void ClapInstance::presetError(const clap_host_t* host, uint32_t, const char*, const char*, int32_t, const char*) {
    ++static_cast<ClapInstance*>(host->host_data)->presetErrors;
}

bool ClapInstance::start(double rate, uint32_t maxFrames, uint32_t minFrames) {
    sampleRate = rate;
    if (!plugin->activate(plugin, rate, minFrames, maxFrames)) return false;
    // Set as soon as activate succeeds, so stop still deactivates the plug-in if start_processing
    // refuses.
    active_ = true;
    if (!plugin->start_processing(plugin)) return false;
    // Gives outputs the four channels that processBlock indexes without a check.
    outputs.assign(4, std::vector<float>(maxFrames, 0.0f));
    return true;
}

void ClapInstance::stop() {
    if (!active_) return;
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    active_ = false;
}

int32_t ClapInstance::processBlock(uint32_t frames) {
    for (std::vector<float>& channel : outputs) {
        // A sample the plug-in fails to write stays NaN and can be noticed. With 64 frames and a
        // slack of 8, entries 64 to 71 should still be NaN afterwards; a number there means it
        // wrote past the block.
        channel.assign(frames + slack, std::numeric_limits<float>::quiet_NaN());
    }
    float* channels[4] = {};
    for (uint32_t p = 0; p < outputPorts && p < 2; ++p) {
        // Two slots per port: port 1, channel 0 is slot 2. Slots beyond outputPorts or
        // channelsPerPort stay null.
        for (uint32_t c = 0; c < channelsPerPort && c < 2; ++c) channels[2 * p + c] = outputs[2 * p + c].data();
    }
    return processInto(channels, frames);
}

int32_t ClapInstance::processInto(float* const* channels, uint32_t frames) {
    // Set before process, so that a thread check made from inside it gets the right answer.
    audioThread_ = std::this_thread::get_id();
    // Reads exactly four pointers, so the caller's array must hold four even when fewer ports are
    // offered.
    pointers_.assign(channels, channels + 4);
    buffers_.assign(outputPorts, clap_audio_buffer_t{});
    for (uint32_t p = 0; p < outputPorts; ++p) {
        // Ports from the third on share the second port's pair of channels, as there are only four
        // pointers to give.
        buffers_[p].data32 = nullChannelArray ? nullptr : pointers_.data() + 2 * (p < 2 ? p : 1);
        buffers_[p].channel_count = channelsPerPort;
        buffers_[p].constant_mask = ~0ull;
    }
    clap_process_t process{};
    // -1 tells the plug-in that no steady sample clock is available.
    process.steady_time = -1;
    process.frames_count = frames;
    process.transport = hasTransport ? &transport : nullptr;
    process.audio_outputs = buffers_.empty() || nullOutputs ? nullptr : buffers_.data();
    process.audio_outputs_count = outputPorts;
    process.in_events = events.list();
    static const clap_output_events_t noOutput{
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return false; }};
    // Without a gui, the plug-in's output events are refused and not recorded.
    process.out_events = gui != nullptr ? gui->output() : &noOutput;
    const int32_t status = plugin->process(plugin, &process);
    events.clear();
    // Moves a playing transport on to the next block, whatever status process gave. At 120 beats a
    // minute, 22050 frames at 44100 are half a second, so song_pos_beats grows by one beat,
    // 2147483648.
    if (hasTransport && (transport.flags & CLAP_TRANSPORT_IS_PLAYING) != 0) {
        const double seconds = frames / sampleRate;
        // Wrapping, as junk in a field may be anything.
        auto advance = [](int64_t& field, double by) {
            // Added as unsigned because signed overflow is undefined.
            field = static_cast<int64_t>(static_cast<uint64_t>(field) + static_cast<uint64_t>(std::llround(by)));
        };
        // llround has no defined result for NaN or infinity, so with such a tempo the beats stand
        // still while the seconds still advance.
        if (std::isfinite(transport.tempo))
            advance(transport.song_pos_beats, seconds * transport.tempo / 60.0 * kFixedPoint);
        advance(transport.song_pos_seconds, seconds * kFixedPoint);
    }
    return status;
}

// Runs the total in blocks, the last one shorter if needed: 1000 frames at 256 give 256, 256, 256
// and 232. blockSize must be positive or the loop doesn't end, and no larger than the maxFrames
// given to start. beforeBlock runs just ahead of its block, so events it queues go into that
// block, timed from the block's start and not from the render's.
Channels ClapInstance::render(int64_t totalFrames, int32_t blockSize,
                              const std::function<void(int64_t, int32_t)>& beforeBlock) {
    Channels all(4);
    for (int64_t first = 0; first < totalFrames; first += blockSize) {
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, totalFrames - first));
        if (beforeBlock) beforeBlock(first, frames);
        processBlock(static_cast<uint32_t>(frames));
        // Copies only the block and leaves the slack out. A channel the plug-in wasn't offered
        // arrives as NaN.
        for (size_t c = 0; c < 4; ++c) all[c].insert(all[c].end(), outputs[c].begin(), outputs[c].begin() + frames);
    }
    return all;
}

bool ClapInstance::saveState(std::vector<uint8_t>& bytes, uint64_t bytesPerCall) {
    const auto* state = extension<clap_plugin_state_t>("clap.state");
    if (state == nullptr) return false;
    // Cleared only once the extension is found, so without one the caller's bytes are untouched. A
    // save that fails midway leaves whatever was written so far.
    bytes.clear();
    Stream s;
    s.out = &bytes;
    s.perCall = bytesPerCall;
    const clap_ostream_t stream{&s, streamWrite};
    return state->save(plugin, &stream);
}

bool ClapInstance::loadState(const std::vector<uint8_t>& bytes, uint64_t bytesPerCall) {
    const auto* state = extension<clap_plugin_state_t>("clap.state");
    if (state == nullptr) return false;
    Stream s;
    s.in = &bytes;
    s.perCall = bytesPerCall;
    const clap_istream_t stream{&s, streamRead};
    return state->load(plugin, &stream);
}

uint32_t ClapInstance::paramCount() const {
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    return params == nullptr ? 0 : params->count(plugin);
}

clap_param_info_t ClapInstance::paramInfo(uint32_t index) const {
    clap_param_info_t info{};
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    // Throws so that a zeroed record isn't taken for a real parameter.
    if (params == nullptr || !params->get_info(plugin, index, &info)) throw LoadError("no parameter info");
    return info;
}

double ClapInstance::value(uint32_t id) const {
    // Stays NaN when there is no params extension or the plug-in writes nothing, which tells a
    // missing value from a real 0.
    double v = std::nan("");
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    if (params != nullptr) params->get_value(plugin, id, &v);
    return v;
}

std::string ClapInstance::text(uint32_t id, double v) const {
    char buffer[256] = {};
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    // A failed conversion and a parameter whose text is empty look the same to the caller.
    if (params == nullptr || !params->value_to_text(plugin, id, v, buffer, sizeof buffer)) return "";
    return buffer;
}

bool ClapInstance::fromText(uint32_t id, const std::string& text, double& v) const {
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    return params != nullptr && params->text_to_value(plugin, id, text.c_str(), &v);
}

void ClapInstance::flush() {
    const auto* params = extension<clap_plugin_params_t>("clap.params");
    static const clap_output_events_t noOutput{
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return false; }};
    if (params != nullptr) params->flush(plugin, events.list(), gui != nullptr ? gui->output() : &noOutput);
    // The queue is emptied even when the plug-in has no params extension, so undelivered events
    // don't leak into the next block.
    events.clear();
}

}  // namespace host::clap

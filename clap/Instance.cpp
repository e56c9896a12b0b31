// The instance's lifecycle and its block. The block's events go to the
// framework's segment loop in the host's order, which renders the call in
// parts between the frames where values or the transport change, so that
// each takes effect where the host placed it; notes and MIDI keep their
// frames within the parts.

#include "clap/Instance.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

#include "clap/Extensions.h"
#include "clap/HostTransport.h"
#include "core/MidiMessages.h"
#include "core/NoteVelocity.h"

namespace mpc::clap {

namespace {

constexpr uint8_t kNoteOnStatus = 0x90;

Plugin& madePlugin(const std::unique_ptr<Plugin>& plugin) {
    if (!plugin) throw std::runtime_error("no plug-in");
    return *plugin;
}

template <typename T>
bool readEvent(const EventHeader* header, T& event) {
    uint32_t size = 0;
    std::memcpy(&size, header, sizeof size);
    if (size < sizeof(T)) return false;
    std::memcpy(&event, header, sizeof event);
    return true;
}

}  // namespace

Instance::Instance(const HostRecord* hostRecord)
    : record_(pluginRecordFor(this)), host(hostRecord), object(createPlugin()), loop(madePlugin(object)) {
    if (object->numOutputs > kMaxChannels) throw std::runtime_error("more outputs than the instance holds");
    for (const AudioBus& bus : object->outputBuses) {
        if (numPorts == kMaxChannels || bus.firstChannel < 0 || bus.channels < 0 ||
            bus.firstChannel + bus.channels > object->numOutputs) {
            throw std::runtime_error("an output bus the instance cannot hold");
        }
        portChannels[numPorts++] =
            PortChannels{static_cast<uint32_t>(bus.firstChannel), static_cast<uint32_t>(bus.channels)};
    }
    loop.reserveSpare(kSpareFrames);
}

Instance::~Instance() = default;

Instance* Instance::of(const PluginRecord* record) {
    return instanceOfRecord(record);
}

// The host's extensions are asked for here, where the format first allows it.
bool Instance::init() {
    if (initialized) return false;
    if (host != nullptr && host->getExtension != nullptr) {
        hostThreadCheck = host->getExtension(host, kExtThreadCheck);
        hostParams = host->getExtension(host, kExtParams);
        hostPresetLoad = host->getExtension(host, kExtPresetLoad);
        if (hostPresetLoad == nullptr) hostPresetLoad = host->getExtension(host, kExtPresetLoadCompat);
    }
    initialized = true;
    return true;
}

bool Instance::onMain() const {
    if (hostThreadCheck == nullptr) return true;
    HostThreadCheck check;
    std::memcpy(&check, hostThreadCheck, sizeof check);
    return check.isMainThread == nullptr || check.isMainThread(host);
}

// The only place that allocates for the audio thread: room for the channels
// a host leaves out, for its largest block.
bool Instance::activate(double sampleRate, uint32_t, uint32_t maxFrames) {
    if (!initialized || active.load() || !onMain()) return false;
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || maxFrames < 1 || maxFrames > INT32_MAX / kMaxChannels) {
        return false;
    }
    try {
        loop.reserveSpare(static_cast<int32_t>(maxFrames));
        object->setSampleRate(sampleRate);
        object->setMaxBlockSize(static_cast<int32_t>(maxFrames));
        object->activate();
    } catch (...) {
        return false;
    }
    loop.transport().reset();
    heldFigures.valid = false;
    active.store(true);
    return true;
}

void Instance::deactivate() {
    if (!active.load() || processing.load() || !onMain()) return;
    active.store(false);
    object->deactivate();
}

bool Instance::startProcessing() {
    if (!active.load()) return false;
    processing.store(true);
    return true;
}

void Instance::stopProcessing() {
    processing.store(false);
}

// Voices, limiter and clock start afresh before the next block; values stay.
void Instance::reset() {
    if (!active.load()) return;
    object->requestReset();
    loop.transport().reset();
    heldFigures.valid = false;
}

uint32_t Instance::latency() const {
    return object->latency < 0 ? 0u : static_cast<uint32_t>(object->latency);
}

// The longest sound a hit makes, and the latency before it is heard.
uint32_t Instance::tail() const {
    const double frames = std::ceil(object->tailSeconds * object->sampleRate()) + static_cast<double>(object->latency);
    if (!(frames > 0.0)) return 0;
    return frames >= static_cast<double>(INT32_MAX) ? INT32_MAX - 1 : static_cast<uint32_t>(frames);
}

namespace {

MidiMessage noteOn(const NoteEvent& note, uint32_t frame) {
    return MidiMessage{static_cast<int32_t>(frame), static_cast<uint8_t>(kNoteOnStatus | note.channel),
                       static_cast<uint8_t>(note.key), midiVelocity(static_cast<float>(note.velocity)), 3};
}

MidiMessage midiMessage(const MidiEvent& event, uint32_t frame) {
    return MidiMessage{static_cast<int32_t>(frame), event.data[0], event.data[1], event.data[2],
                       midiMessageSize(event.data[0])};
}

// The one note port; a port, key or channel left open names no note to start.
bool startsANote(const NoteEvent& note) {
    return note.portIndex == 0 && note.key >= 0 && note.key <= 127 && note.channel >= 0 && note.channel <= 15;
}

}  // namespace

void Instance::hold(const MidiMessage& message) {
    if (numMidi >= kMaxMidiMessages) return;
    ++numMidi;
    held[numHeld++] = message;
}

// MIDI before a frame joins the loop's block before a value at that frame
// splits it; the MIDI at the frame plays after the value.
void Instance::feedHeld(SegmentLoop& segments, uint32_t beforeFrame) {
    while (heldFed < numHeld && static_cast<uint32_t>(held[heldFed].frame) < beforeFrame) {
        segments.midi(held[heldFed++]);
    }
    if (heldFed == numHeld) heldFed = numHeld = 0;
}

void Instance::value(SegmentLoop* segments, uint32_t frame, const ParamValueEvent& event) {
    if (!isParameter(event.paramId) || std::isnan(event.value) || numPoints >= kMaxChangePoints) return;
    ++numPoints;
    const int32_t index = static_cast<int32_t>(event.paramId);
    const float plain = static_cast<float>(event.value);
    if (segments == nullptr) {
        object->setParameterPlain(index, plain);
        return;
    }
    feedHeld(*segments, frame);
    segments->plainParameter(static_cast<int32_t>(frame), index, plain);
}

// Reads at most kMaxEventsRead events and stops at the first the list does
// not give, so that a list that claims more than it holds cannot stall the
// call. Without a loop (a flush) only parameter values count.
void Instance::readEvents(const InputEvents* in, uint32_t numFrames, SegmentLoop* segments) {
    InputEvents list{};
    readList(in, list, eventCount(in, list), numFrames, segments);
}

uint32_t Instance::eventCount(const InputEvents* in, InputEvents& list) {
    if (in == nullptr) return 0;
    std::memcpy(&list, in, sizeof list);
    const uint32_t count = list.size != nullptr && list.get != nullptr ? list.size(in) : 0;
    return count < kMaxEventsRead ? count : kMaxEventsRead;
}

void Instance::readList(const InputEvents* in, const InputEvents& list, uint32_t count, uint32_t numFrames,
                        SegmentLoop* segments) {
    numMidi = 0;
    numPoints = 0;
    numHeld = 0;
    heldFed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const EventHeader* at = list.get(in, i);
        if (at == nullptr) break;
        EventHeader header;
        std::memcpy(&header, at, sizeof header);
        if (header.spaceId != kCoreEventSpace) continue;
        // Past the call's end: at its last frame (a value, after it).
        const uint32_t frame = header.time < numFrames ? header.time : (numFrames > 0 ? numFrames - 1 : 0);
        if (header.type == kEventParamValue) {
            ParamValueEvent event;
            if (readEvent(at, event)) value(segments, header.time < numFrames ? frame : numFrames, event);
            continue;
        }
        if (segments == nullptr) continue;
        if (header.type == kEventNoteOn) {
            NoteEvent note;
            if (readEvent(at, note) && startsANote(note)) hold(noteOn(note, frame));
        } else if (header.type == kEventMidi) {
            MidiEvent event;
            if (readEvent(at, event) && event.portIndex == 0) hold(midiMessage(event, frame));
        } else if (header.type == kEventTransport) {
            uint32_t size = 0;
            std::memcpy(&size, at, sizeof size);
            if (size < sizeof(TransportEvent)) continue;
            feedHeld(*segments, frame);
            heldFigures.valid = false;
            segments->position(static_cast<int32_t>(frame),
                               hostPositionOf(reinterpret_cast<const TransportEvent*>(at), object->sampleRate()));
        }
    }
    if (segments != nullptr) feedHeld(*segments, UINT32_MAX);
}

// The host's output channels, each port a bus of the plug-in's; null where
// it gave none. Only the fields used are read.
void Instance::findOutputs(const Process& process) {
    unsigned char* records = reinterpret_cast<unsigned char*>(process.audioOutputs);
    uint32_t ports = records == nullptr ? 0 : process.audioOutputsCount;
    if (ports > numPorts) ports = numPorts;
    for (uint32_t p = 0; p < numPorts; ++p) {
        const PortChannels& port = portChannels[p];
        float** data = nullptr;
        uint32_t given = 0;
        if (p < ports) {
            const unsigned char* at = records + static_cast<size_t>(p) * sizeof(AudioBuffer);
            std::memcpy(&data, at + offsetof(AudioBuffer, data32), sizeof data);
            std::memcpy(&given, at + offsetof(AudioBuffer, channelCount), sizeof given);
        }
        if (data == nullptr) given = 0;
        for (uint32_t c = 0; c < port.count; ++c) {
            float* channel = nullptr;
            if (c < given) std::memcpy(&channel, data + c, sizeof channel);
            hostOutputs[port.first + c] = channel;
        }
    }
}

// Every port's constant mask, written on every path of a call that came with
// frames: the channels the plug-in reported all zeros for the whole call are
// constant; where it said nothing, none is. A channel the host gave no buffer
// may be marked too, which tells it nothing.
void Instance::markConstant(const Process& process, uint32_t silent) {
    unsigned char* records = reinterpret_cast<unsigned char*>(process.audioOutputs);
    if (records == nullptr) return;
    if (process.framesCount == 0) silent = 0;
    const uint32_t ports = process.audioOutputsCount < numPorts ? process.audioOutputsCount : numPorts;
    for (uint32_t p = 0; p < ports; ++p) {
        const PortChannels& port = portChannels[p];
        const uint64_t constant = (silent >> port.first) & ((1u << port.count) - 1u);
        std::memcpy(records + static_cast<size_t>(p) * sizeof(AudioBuffer) + offsetof(AudioBuffer, constantMask),
                    &constant, sizeof constant);
    }
}

void Instance::silence(uint32_t numFrames) {
    for (float* channel : hostOutputs) {
        if (channel != nullptr) std::memset(channel, 0, static_cast<size_t>(numFrames) * sizeof(float));
    }
}

// Inline in process, whose every call comes this way.
inline bool Instance::render(const Process& data) {
    InputEvents list;
    const uint32_t numEvents = eventCount(data.inEvents, list);
    const int32_t frames = static_cast<int32_t>(data.framesCount);
    if (numEvents == 0) return loop.runWhole(nullptr, hostOutputs, frames, nullptr);
    // Values reach the cells in the host's own floating-point mode, as a VST
    // 2.4 host's parameter calls do; the block runner sets the blocks'.
    return loop.run(nullptr, hostOutputs, frames, [&](SegmentLoop& segments) {
        readList(data.inEvents, list, numEvents, data.framesCount, &segments);
    });
}

ProcessStatus Instance::process(const Process* hostProcess) {
    if (hostProcess == nullptr) return kProcessError;
    Process data;
    std::memcpy(&data, hostProcess, sizeof data);
    findOutputs(data);
    const uint32_t numFrames = data.framesCount;
    if (numFrames > static_cast<uint32_t>(INT32_MAX)) {
        markConstant(data, 0);
        return kProcessError;
    }
    if (!active.load() || !processing.load()) {
        silence(numFrames);
        markConstant(data, ~0u);
        return kProcessError;
    }
    object->silentThroughCall = ~0u;
    // The first position holds from the call's first frame, before anything is rendered.
    if (data.transport != nullptr) {
        followRecord(loop.transport(), heldFigures, data.transport, object->sampleRate());
    } else {
        // No transport: free-running, the pattern still and notes playing.
        loop.transport().reset();
        heldFigures.valid = false;
    }
    const bool done = render(data);
    // A call that failed was silenced whole.
    markConstant(data, done ? object->silentThroughCall : ~0u);
    if (!editorEdits.empty()) editorEdits.send(data.outEvents);
    return done ? kProcessContinue : kProcessError;
}

}  // namespace mpc::clap

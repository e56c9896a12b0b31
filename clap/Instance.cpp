// The instance's lifecycle and its block. A block is rendered in parts
// between the frames where parameter values or the transport change, so that
// each takes effect where the host placed it; notes and MIDI keep their
// frames within the parts.

#include "clap/Instance.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "clap/Extensions.h"
#include "core/MidiMessages.h"
#include "core/NoteVelocity.h"

namespace mpc::clap {

namespace {

constexpr uint8_t kNoteOnStatus = 0x90;

template <typename T>
bool readEvent(const EventHeader* header, T& event) {
    uint32_t size = 0;
    std::memcpy(&size, header, sizeof size);
    if (size < sizeof(T)) return false;
    std::memcpy(&event, header, sizeof event);
    return true;
}

}  // namespace

Instance::Instance(const HostRecord* hostRecord) : host(hostRecord), object(createPlugin()) {
    if (!object) throw std::runtime_error("no plug-in");
    record_ = pluginRecordFor(this);
    spare.assign(static_cast<size_t>(kMaxChannels) * kSpareFrames, 0.0f);
    spareFrames = kSpareFrames;
}

Instance::~Instance() = default;

Instance* Instance::of(const PluginRecord* record) {
    if (record == nullptr) return nullptr;
    PluginRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    if (!isOurRecord(copy)) return nullptr;
    return static_cast<Instance*>(copy.pluginData);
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
        const int32_t frames = static_cast<int32_t>(maxFrames);
        if (frames > spareFrames) {
            spare.assign(static_cast<size_t>(kMaxChannels) * static_cast<size_t>(frames), 0.0f);
            spareFrames = frames;
        }
        object->sampleRate = sampleRate;
        object->blockSize = static_cast<int32_t>(maxFrames);
        object->prepared = false;
        object->mainsOn();
    } catch (...) {
        return false;
    }
    transport.reset();
    numMidi = 0;
    active.store(true);
    return true;
}

void Instance::deactivate() {
    if (!active.load() || processing.load() || !onMain()) return;
    active.store(false);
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
    transport.reset();
}

uint32_t Instance::latency() const {
    return object->latency < 0 ? 0u : static_cast<uint32_t>(object->latency);
}

// The longest sound a hit makes, and the latency before it is heard.
uint32_t Instance::tail() const {
    const double frames = std::ceil(object->tailSeconds * object->sampleRate) + static_cast<double>(object->latency);
    if (!(frames > 0.0)) return 0;
    return frames >= static_cast<double>(INT32_MAX) ? INT32_MAX - 1 : static_cast<uint32_t>(frames);
}

void Instance::addNote(const NoteEvent& note, uint32_t numFrames) {
    // The one note port; a key or channel left open names no note to start.
    if (note.portIndex > 0 || note.key < 0 || note.key > 127 || note.channel < 0 || note.channel > 15) return;
    if (numMidi >= kMaxMidiMessages || numFrames == 0) return;
    MidiMessage& message = midi[numMidi++];
    message.frame = static_cast<int32_t>(note.header.time < numFrames ? note.header.time : numFrames - 1);
    message.status = static_cast<uint8_t>(kNoteOnStatus | note.channel);
    message.data1 = static_cast<uint8_t>(note.key);
    message.data2 = midiVelocity(static_cast<float>(note.velocity));
    message.size = 3;
}

void Instance::addMidi(const MidiEvent& event, uint32_t numFrames) {
    if (event.portIndex != 0 || numMidi >= kMaxMidiMessages || numFrames == 0) return;
    MidiMessage& message = midi[numMidi++];
    message.frame = static_cast<int32_t>(event.header.time < numFrames ? event.header.time : numFrames - 1);
    message.status = event.data[0];
    message.data1 = event.data[1];
    message.data2 = event.data[2];
    message.size = midiMessageSize(event.data[0]);
}

// Stable by frame: the host sorts its events, and a list that is not sorted
// keeps each parameter's own order.
void Instance::addChange(const ChangePoint& change) {
    if (numChanges >= kMaxChangePoints) return;
    int32_t at = numChanges++;
    while (at > 0 && changes[at - 1].frame > change.frame) {
        changes[at] = changes[at - 1];
        --at;
    }
    changes[at] = change;
}

void Instance::applyChange(const ChangePoint& change) {
    if (change.index >= 0) {
        object->setParameterPlain(change.index, change.plain);
    } else {
        transport.apply(positions[change.transport], object->sampleRate);
    }
}

// Reads at most kMaxEventsRead events and stops at the first the list does
// not give, so that a list that claims more than it holds cannot stall the
// block. A flush takes parameter values alone.
void Instance::readEvents(const InputEvents* in, uint32_t numFrames, bool forFlush) {
    if (in == nullptr) return;
    InputEvents list;
    std::memcpy(&list, in, sizeof list);
    if (list.size == nullptr || list.get == nullptr) return;
    const uint32_t count = list.size(in);
    const uint32_t limit = count < kMaxEventsRead ? count : kMaxEventsRead;
    const uint32_t last = numFrames > 0 ? numFrames - 1 : 0;
    for (uint32_t i = 0; i < limit; ++i) {
        const EventHeader* at = list.get(in, i);
        if (at == nullptr) break;
        EventHeader header;
        std::memcpy(&header, at, sizeof header);
        if (header.spaceId != kCoreEventSpace) continue;
        const uint32_t frame = header.time < last ? header.time : last;
        if (header.type == kEventParamValue) {
            ParamValueEvent event;
            if (!readEvent(at, event) || !isParameter(event.paramId) || std::isnan(event.value)) continue;
            const float plain = static_cast<float>(event.value);
            addChange(ChangePoint{forFlush ? 0u : frame, static_cast<int32_t>(event.paramId), plain, 0});
            continue;
        }
        if (forFlush) continue;
        if (header.type == kEventNoteOn) {
            NoteEvent note;
            if (readEvent(at, note)) addNote(note, numFrames);
        } else if (header.type == kEventMidi) {
            MidiEvent event;
            if (readEvent(at, event)) addMidi(event, numFrames);
        } else if (header.type == kEventTransport) {
            TransportEvent event;
            if (!readEvent(at, event) || numPositions >= kMaxTransports) continue;
            positions[numPositions] = hostPositionOf(event, object->sampleRate);
            addChange(ChangePoint{frame, -1, 0.0f, numPositions++});
        }
    }
}

// The host's output channels, port 0 the main pair and port 1 the key pair;
// null where it gave none.
void Instance::findOutputs(const Process& process) {
    for (float*& channel : hostOutputs) channel = nullptr;
    if (process.audioOutputs == nullptr) return;
    const uint32_t ports = process.audioOutputsCount < 2 ? process.audioOutputsCount : 2;
    unsigned char* records = reinterpret_cast<unsigned char*>(process.audioOutputs);
    for (uint32_t p = 0; p < ports; ++p) {
        unsigned char* at = records + static_cast<size_t>(p) * sizeof(AudioBuffer);
        AudioBuffer buffer;
        std::memcpy(&buffer, at, sizeof buffer);
        const uint64_t notConstant = 0;
        std::memcpy(at + offsetof(AudioBuffer, constantMask), &notConstant, sizeof notConstant);
        if (buffer.data32 == nullptr) continue;
        const uint32_t channels = buffer.channelCount < 2 ? buffer.channelCount : 2;
        for (uint32_t c = 0; c < channels; ++c) {
            std::memcpy(&hostOutputs[2 * p + c], buffer.data32 + c, sizeof(float*));
        }
    }
}

void Instance::silence(uint32_t numFrames) {
    for (float* channel : hostOutputs) {
        if (channel != nullptr) std::memset(channel, 0, static_cast<size_t>(numFrames) * sizeof(float));
    }
}

void Instance::renderSegment(uint32_t start, uint32_t end) {
    for (int32_t c = 0; c < kMaxChannels; ++c) {
        segmentOutputs[c] =
            hostOutputs[c] != nullptr ? hostOutputs[c] + start : spare.data() + static_cast<size_t>(c) * spareFrames;
    }
    const int32_t first = midiCursor;
    while (midiCursor < numMidi && midi[midiCursor].frame < static_cast<int32_t>(end)) ++midiCursor;
    const int32_t frames = static_cast<int32_t>(end - start);
    runBlock(*object,
             Block{nullptr, segmentOutputs, frames, midi + first, midiCursor - first, static_cast<int32_t>(start)},
             *this);
    transport.advance(frames);
}

void Instance::fillTransport(ProcessContext& context) {
    transport.fill(context, object->sampleRate);
}

ProcessStatus Instance::process(const Process* hostProcess) {
    if (hostProcess == nullptr) return kProcessError;
    Process data;
    std::memcpy(&data, hostProcess, sizeof data);
    findOutputs(data);
    const uint32_t numFrames = data.framesCount;
    if (!active.load() || !processing.load() || numFrames > static_cast<uint32_t>(INT32_MAX)) {
        if (numFrames <= static_cast<uint32_t>(INT32_MAX)) silence(numFrames);
        return kProcessError;
    }
    try {
        numMidi = 0;
        midiCursor = 0;
        numChanges = 0;
        numPositions = 0;
        if (data.transport != nullptr) {
            TransportEvent record;
            std::memcpy(&record, data.transport, sizeof record);
            positions[numPositions] = hostPositionOf(record, object->sampleRate);
            addChange(ChangePoint{0, -1, 0.0f, numPositions++});
        } else {
            transport.reset();
        }
        readEvents(data.inEvents, numFrames, false);
        sortByFrame(midi, numMidi);
        int32_t next = 0;
        // A call without frames only hands over parameter values.
        if (numFrames == 0) {
            for (; next < numChanges; ++next) applyChange(changes[next]);
            return kProcessContinue;
        }
        bool whole = true;
        for (float* channel : hostOutputs) whole = whole && channel != nullptr;
        for (uint32_t start = 0; start < numFrames;) {
            for (; next < numChanges && changes[next].frame <= start; ++next) applyChange(changes[next]);
            uint32_t end = next < numChanges ? changes[next].frame : numFrames;
            if (!whole && end - start > static_cast<uint32_t>(spareFrames)) end = start + spareFrames;
            renderSegment(start, end);
            start = end;
        }
        return kProcessContinue;
    } catch (...) {
        silence(numFrames);
        return kProcessError;
    }
}

}  // namespace mpc::clap

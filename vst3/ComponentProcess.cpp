// The processor: configuration and the block. A call with parameter change
// points or silence requests puts them and its notes in one list, in order,
// through the framework's segment loop, so that a change takes effect where
// the host placed it; a call without them, on every channel, is one pass of
// the framework's block runner, as in the VST 2.4 module.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "vst3/Component.h"
#include "vst3/HostPointer.h"
#include "vst3/Velocity.h"

namespace mpc::vst3 {

namespace {

constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kControlChangeStatus = 0xB0;
constexpr uint8_t kAllSoundOff = 120;

int32_t clampFrame(int32_t frame, int32_t numFrames) {
    if (frame < 0) return 0;
    return frame >= numFrames ? numFrames - 1 : frame;
}

}  // namespace

// The buses as declared, each a stereo pair; nothing else is taken.
tresult Component::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                      int32_t numOuts) {
    if (numIns != 0 || numOuts != getBusCount(kAudio, kOutput) || outputs == nullptr) return kResultFalse;
    (void)inputs;
    for (int32_t b = 0; b < numOuts; ++b) {
        SpeakerArrangement asked;
        std::memcpy(&asked, outputs + b, sizeof asked);
        if (asked != kSpeakerStereo || plugin->outputBuses[static_cast<size_t>(b)].channels != 2) return kResultFalse;
    }
    return kResultTrue;
}

tresult Component::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) {
    if (isNullReference(&arr) || dir != kOutput || index < 0 || index >= getBusCount(kAudio, kOutput)) {
        return kInvalidArgument;
    }
    const SpeakerArrangement stereo = kSpeakerStereo;
    std::memcpy(&arr, &stereo, sizeof stereo);
    return kResultOk;
}

tresult Component::canProcessSampleSize(int32_t symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32_t Component::getLatencySamples() {
    return plugin->latency < 0 ? 0u : static_cast<uint32_t>(plugin->latency);
}

// The longest sound a hit makes, and the latency before it is heard.
uint32_t Component::getTailSamples() {
    const double frames = std::ceil(plugin->tailSeconds * plugin->sampleRate()) + static_cast<double>(plugin->latency);
    if (!(frames > 0.0)) return kNoTail;
    return frames >= static_cast<double>(kInfiniteTail) ? kInfiniteTail - 1 : static_cast<uint32_t>(frames);
}

// As effSetSampleRate and effSetBlockSize: stored, and prepared again before
// the next block. The host changes them only while inactive.
tresult Component::setupProcessing(ProcessSetup& setup) {
    if (isNullReference(&setup)) return kInvalidArgument;
    if (!initialized.load()) return kNotInitialized;
    if (active.load()) return kResultFalse;
    ProcessSetup asked;
    std::memcpy(&asked, &setup, sizeof asked);
    if (asked.symbolicSampleSize != kSample32) return kResultFalse;
    if (!std::isfinite(asked.sampleRate) || asked.sampleRate <= 0.0 || asked.maxSamplesPerBlock <= 0 ||
        asked.maxSamplesPerBlock > kMaxBlockFrames) {
        return kInvalidArgument;
    }
    try {
        loop.reserveSpare(asked.maxSamplesPerBlock);
    } catch (...) {
        return kOutOfMemory;
    }
    plugin->setSampleRate(asked.sampleRate);
    plugin->setMaxBlockSize(asked.maxSamplesPerBlock);
    return kResultOk;
}

// May come on the audio thread. Activation has prepared and reset the
// plug-in; starting and stopping the processing changes nothing that is
// heard, as effStartProcess and effStopProcess change nothing in VST 2.4, so
// that values a host sets between the two are not snapped by a second reset.
tresult Component::setProcessing(TBool) {
    return initialized.load() ? kResultOk : kNotInitialized;
}

// The host's lists are read as far as the room kept for them, and no
// further than their first missing or failing item, whatever they claim.
void Component::collectEvents(IEventList* events, int32_t claimed, int32_t numFrames) {
    const int32_t count = claimed < kMaxMidiMessages ? claimed : kMaxMidiMessages;
    for (int32_t i = 0; i < count && numMidi < kMaxMidiMessages; ++i) {
        Event event{};
        if (events->getEvent(i, event) != kResultOk) break;
        if (event.type != kNoteOnEvent || event.busIndex != 0) continue;
        const int32_t frame = clampFrame(event.sampleOffset, numFrames);
        const int16_t channel = event.noteOn.channel;
        const int16_t pitch = event.noteOn.pitch;
        MidiMessage& note = notes[numNotes++];
        note.frame = frame;
        note.status = static_cast<uint8_t>(kNoteOnStatus | (channel < 0 || channel > 15 ? 0 : channel));
        note.data1 = static_cast<uint8_t>(pitch < 0 ? 0 : (pitch > 127 ? 127 : pitch));
        note.data2 = midiVelocity(event.noteOn.velocity);
        note.size = 3;
        ++numMidi;
    }
}

void Component::collectChanges(IParameterChanges* list, int32_t claimed, int32_t numFrames) {
    // Every queue holds a point at the least: no more queues than points.
    const int32_t queues = claimed < kMaxChangePoints ? claimed : kMaxChangePoints;
    int32_t examined = 0;
    for (int32_t q = 0; q < queues && examined < kMaxChangePoints; ++q) {
        IParamValueQueue* queue = list->getParameterData(q);
        if (queue == nullptr) break;
        const ParamID id = queue->getParameterId();
        const bool silence = id == kSilenceParamId;
        const bool sound = id == kProgramParamId && numSounds() > 0;
        if (!silence && !sound && !isParameter(id)) continue;
        const int32_t points = queue->getPointCount();
        for (int32_t p = 0; p < points && examined < kMaxChangePoints; ++p, ++examined) {
            int32_t offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, offset, value) != kResultOk) break;
            if (std::isnan(value)) continue;
            offset = numFrames > 0 ? clampFrame(offset, numFrames) : 0;
            if (silence) {
                // Every point is one controller message, as the host got it.
                if (numFrames > 0 && numMidi < kMaxMidiMessages) {
                    changes[numChanges++] = TimedChange{offset, TimedChange::kSilence, 0, 0.0f, {}};
                    ++numMidi;
                }
                continue;
            }
            if (numPoints >= kMaxChangePoints) continue;
            if (sound) {
                // Loaded as the VST 2.4 module loads a program: its values,
                // and a reset before what follows.
                const int32_t chosen = soundAt(value);
                changes[numChanges++] = TimedChange{offset, TimedChange::kProgram, chosen, 0.0f, {}};
                reportSound(chosen, offset);
            } else {
                changes[numChanges++] = TimedChange{
                    offset, TimedChange::kParameter, static_cast<int32_t>(id), static_cast<float>(value), {}};
            }
            ++numPoints;
        }
    }
}

// The host learns of the values a sound sets where the sound is loaded.
void Component::reportSound(int32_t sound, int32_t offset) {
    if (outputChanges == nullptr) return;
    const std::vector<float>& values = plugin->programs[static_cast<size_t>(sound)].values;
    for (int32_t i = 0; i < plugin->numParameters() && static_cast<size_t>(i) < values.size(); ++i) {
        const float normalized = plugin->params[static_cast<size_t>(i)].toNormalized(values[static_cast<size_t>(i)]);
        if (std::isnan(normalized)) continue;
        int32_t at = 0;
        IParamValueQueue* queue = outputChanges->addParameterData(static_cast<ParamID>(i), at);
        if (queue != nullptr) queue->addPoint(offset, clampUnit(normalized), at);
    }
}

// A host that gives no record has no transport, as a VST 2.4 host that
// answers no time info. Most records differ from the last one only in their
// beat and frame: the follower then need not look at the figures again.
void Component::readContext(const ProcessContext* host) {
    if (host == nullptr) {
        loop.transport().reset();
        forgetFigures();
        return;
    }
    const double rate = plugin->sampleRate();
    const RecordFigures figures = figuresOf(host);
    if (sameFigures(figures, heldFigures)) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(host);
        TQuarterNotes beat;
        std::memcpy(&beat, bytes + offsetof(ProcessContext, projectTimeMusic), sizeof beat);
        TSamples frame;
        std::memcpy(&frame, bytes + offsetof(ProcessContext, projectTimeSamples), sizeof frame);
        if (std::isfinite(beat) && loop.transport().applyBeatAndFrame(beat, frameAsDouble(frame), 0.0, rate)) return;
        readHostPosition(host, position);
        loop.transport().applyFully(position, rate);
    } else {
        readHostPosition(host, position);
        loop.transport().apply(position, rate);
        heldFigures = figures;
    }
    // What the next record asks of this one to be followed by its beat and frame alone.
    if (!position.hasBeat) forgetFigures();
}

// Each output bus says which of its channels hold only zeros, as the plug-in
// reported them for every block of the call (silent: bits of the plug-in's
// channels); a channel the host gave no buffer is not flagged.
void Component::markSilence(const Call& data, uint32_t silent) {
    if (data.outputs == nullptr || data.numSamples < 1) return;
    const int32_t buses = data.numOutputs < numOutputBuses ? data.numOutputs : numOutputBuses;
    unsigned char* records = reinterpret_cast<unsigned char*>(data.outputs);
    const uint64_t* const flags = busSilence[silent & givenChannels & kChannelBits];
    // No more buses than channels, which the bound tells the compiler.
    for (int32_t b = 0; b < buses && b < kMaxChannels; ++b) {
        std::memcpy(
            records + static_cast<size_t>(b) * sizeof(AudioBusBuffers) + offsetof(AudioBusBuffers, silenceFlags),
            flags + b, sizeof *flags);
    }
}

// Whether the records hold what keptBus and hostOutputs were read from.
bool Component::sameOutputs(const AudioBusBuffers* hostRecords, int32_t buses) const {
    if (hostRecords != keptRecords || buses != keptBuses) return false;
    const unsigned char* records = reinterpret_cast<const unsigned char*>(hostRecords);
    if (keptPairs) {
        // Every bus a pair, as once arranged: its count and array alike, then its two channels.
        for (int32_t b = 0; b < buses && b < kMaxChannels; ++b) {
            const unsigned char* record = records + static_cast<size_t>(b) * sizeof(AudioBusBuffers);
            int32_t numChannels;
            std::memcpy(&numChannels, record + offsetof(AudioBusBuffers, numChannels), sizeof numChannels);
            float** buffers;
            std::memcpy(&buffers, record + offsetof(AudioBusBuffers, channelBuffers32), sizeof buffers);
            if (numChannels != keptBus[b].numChannels || buffers != keptBus[b].buffers) return false;
            float* pair[2];
            std::memcpy(pair, buffers, sizeof pair);
            if (((reinterpret_cast<uintptr_t>(pair[0]) ^ reinterpret_cast<uintptr_t>(keptBus[b].pair[0])) |
                 (reinterpret_cast<uintptr_t>(pair[1]) ^ reinterpret_cast<uintptr_t>(keptBus[b].pair[1]))) != 0) {
                return false;
            }
        }
        return true;
    }
    for (int32_t b = 0; b < buses; ++b) {
        const unsigned char* record = records + static_cast<size_t>(b) * sizeof(AudioBusBuffers);
        int32_t numChannels;
        std::memcpy(&numChannels, record + offsetof(AudioBusBuffers, numChannels), sizeof numChannels);
        float** buffers;
        std::memcpy(&buffers, record + offsetof(AudioBusBuffers, channelBuffers32), sizeof buffers);
        if (numChannels != keptBus[b].numChannels || buffers != keptBus[b].buffers) return false;
        if (buffers == nullptr) continue;
        const OutputBus& output = outputLayout[b];
        float* const* const first = hostOutputs + output.firstChannel;
        if (output.channels == 2 && numChannels >= 2) {
            float* pair[2];
            std::memcpy(pair, buffers, sizeof pair);
            if (((reinterpret_cast<uintptr_t>(pair[0]) ^ reinterpret_cast<uintptr_t>(first[0])) |
                 (reinterpret_cast<uintptr_t>(pair[1]) ^ reinterpret_cast<uintptr_t>(first[1]))) != 0) {
                return false;
            }
            continue;
        }
        const int32_t channels = numChannels < output.channels ? numChannels : output.channels;
        for (int32_t c = 0; c < channels && output.firstChannel + c < kMaxChannels; ++c) {
            float* channel;
            std::memcpy(&channel, buffers + c, sizeof channel);
            if (channel != first[c]) return false;
        }
    }
    return true;
}

// The host's output channels, read from its bus records; null where it gave
// none. A steady host's records, alike from call to call, are only compared.
void Component::findOutputs(const Call& data) {
    const int32_t buses = data.numOutputs < numOutputBuses ? data.numOutputs : numOutputBuses;
    if (data.outputs != nullptr && sameOutputs(data.outputs, buses)) return;
    for (float*& channel : hostOutputs) channel = nullptr;
    givenChannels = 0;
    keptBuses = -1;
    if (data.outputs == nullptr) return;
    const unsigned char* records = reinterpret_cast<const unsigned char*>(data.outputs);
    uint32_t given = 0;
    bool pairs = true;
    for (int32_t b = 0; b < buses; ++b) {
        const unsigned char* record = records + static_cast<size_t>(b) * sizeof(AudioBusBuffers);
        int32_t numChannels;
        std::memcpy(&numChannels, record + offsetof(AudioBusBuffers, numChannels), sizeof numChannels);
        float** buffers;
        std::memcpy(&buffers, record + offsetof(AudioBusBuffers, channelBuffers32), sizeof buffers);
        keptBus[b] = KeptBus{numChannels, buffers, {nullptr, nullptr}};
        pairs = pairs && buffers != nullptr && outputLayout[b].channels == 2 && numChannels >= 2;
        if (buffers == nullptr) continue;
        const OutputBus& output = outputLayout[b];
        float** const first = hostOutputs + output.firstChannel;
        if (output.channels == 2 && numChannels >= 2) {
            // A pair, as every bus is once arranged: its two pointers at once.
            float* pair[2];
            std::memcpy(pair, buffers, sizeof pair);
            first[0] = pair[0];
            first[1] = pair[1];
            keptBus[b].pair[0] = pair[0];
            keptBus[b].pair[1] = pair[1];
            given |= (static_cast<uint32_t>(pair[0] != nullptr) | static_cast<uint32_t>(pair[1] != nullptr) << 1)
                     << output.firstChannel;
            continue;
        }
        const int32_t channels = numChannels < output.channels ? numChannels : output.channels;
        // The layout keeps every bus within the channels; the bound says so here too.
        for (int32_t c = 0; c < channels && output.firstChannel + c < kMaxChannels; ++c) {
            std::memcpy(first + c, buffers + c, sizeof(float*));
            given |= static_cast<uint32_t>(first[c] != nullptr) << (output.firstChannel + c);
        }
    }
    givenChannels = given;
    keptRecords = data.outputs;
    keptBuses = buses;
    keptPairs = pairs;
}

void Component::silence(const Call& data) {
    findOutputs(data);
    for (float* channel : hostOutputs) {
        if (channel != nullptr) std::memset(channel, 0, static_cast<size_t>(data.numSamples) * sizeof(float));
    }
    markSilence(data, ~uint32_t{0});
}

void Component::TransportOfLoop::fillTransport(mpc::ProcessContext& context) {
    loop.transport().fill(context, plugin.sampleRate());
}

// The common call: frames on every channel, notes perhaps, and no change
// point. It is one block through the block runner on the host's channels,
// as the segment loop would render it, without the loop's bookkeeping.
bool Component::processWhole(const Call& data, IEventList* events, int32_t claimed) {
    const int32_t numFrames = data.numSamples;
    numMidi = 0;
    numNotes = 0;
    try {
        if (claimed > 0) collectEvents(events, claimed, numFrames);
        readContext(data.processContext);
        plugin->silentThroughCall = ~uint32_t{0};
        runBlock(*plugin, Block{nullptr, hostOutputs, numFrames, notes, numNotes, 0}, transportOfLoop);
        loop.transport().advance(numFrames);
        return true;
    } catch (...) {
        plugin->endChanges();
        failBlock(*plugin, nullptr, hostOutputs, numFrames, numNotes);
        return false;
    }
}

// Any other call, through the segment loop; out of process, so that the
// common call saves no registers for it.
[[gnu::noinline]] bool Component::processInSegments(const Call& data, IParameterChanges* list, int32_t queues,
                                                    IEventList* events, int32_t claimed) {
    const int32_t numFrames = data.numSamples;
    // Changes reach the cells in the host's own floating-point mode, as a
    // VST 2.4 host's parameter calls do; the block runner sets the blocks'.
    plugin->silentThroughCall = ~uint32_t{0};
    return loop.run(nullptr, hostOutputs, numFrames, [&](SegmentLoop& segments) {
        numChanges = 0;
        numPoints = 0;
        numMidi = 0;
        numNotes = 0;
        outputChanges = data.outputParameterChanges;
        if (queues > 0) collectChanges(list, queues, numFrames);
        if (numFrames > 0) {
            if (claimed > 0) collectEvents(events, claimed, numFrames);
            for (int32_t k = 0; k < numNotes; ++k) {
                changes[numChanges++] = TimedChange{notes[k].frame, TimedChange::kMidi, 0, 0.0f, notes[k]};
            }
            readContext(data.processContext);
        }
        if (numChanges > 1) sortByFrame(changes, numChanges, sorting);
        if (numChanges > 0) segments.play(changes, numChanges);
    });
}

tresult Component::process(ProcessData& hostData) {
    if (isNullReference(&hostData)) return kInvalidArgument;
    if (!initialized.load(std::memory_order_acquire)) return kNotInitialized;
    // The fields a call reads, each through memcpy.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&hostData);
    const auto take = [bytes](auto& field, size_t offset) { std::memcpy(&field, bytes + offset, sizeof field); };
    int32_t sampleSize;
    take(sampleSize, offsetof(ProcessData, symbolicSampleSize));
    Call data;
    take(data.numSamples, offsetof(ProcessData, numSamples));
    if (sampleSize != kSample32 || data.numSamples < 0) return kInvalidArgument;
    take(data.numOutputs, offsetof(ProcessData, numOutputs));
    take(data.outputs, offsetof(ProcessData, outputs));
    take(data.inputParameterChanges, offsetof(ProcessData, inputParameterChanges));
    take(data.outputParameterChanges, offsetof(ProcessData, outputParameterChanges));
    take(data.inputEvents, offsetof(ProcessData, inputEvents));
    take(data.processContext, offsetof(ProcessData, processContext));
    const int32_t numFrames = data.numSamples;
    if (!active.load(std::memory_order_acquire)) {
        if (numFrames > 0) silence(data);
        return kResultFalse;
    }
    // A call without frames only hands over parameter changes.
    if (numFrames > 0) {
        findOutputs(data);
    } else {
        for (float*& channel : hostOutputs) channel = nullptr;
        keptBuses = -1;
    }
    // Most calls bring no change and no event: the lists are then only counted.
    IParameterChanges* const list = data.inputParameterChanges;
    const int32_t queues = list == nullptr ? 0 : list->getParameterCount();
    IEventList* const events = numFrames > 0 ? data.inputEvents : nullptr;
    const int32_t claimed = events == nullptr ? 0 : events->getEventCount();
    const bool done = queues <= 0 && numFrames > 0 && givenChannels == allChannels
                          ? processWhole(data, events, claimed)
                          : processInSegments(data, list, queues, events, claimed);
    // A call that failed was silenced whole.
    markSilence(data, done ? plugin->silentThroughCall : ~uint32_t{0});
    return done ? kResultOk : kInternalError;
}

}  // namespace mpc::vst3

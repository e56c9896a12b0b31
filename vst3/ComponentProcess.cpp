// The processor: configuration and the block. The block's parameter change
// points, notes and silence requests go in one list, in order, through the
// framework's segment loop, so that a change takes effect where the host
// placed it; a block without changes past its first sample is one pass of
// the framework's block runner, as in the VST 2.4 module.

#include <cmath>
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
void Component::collectEvents(IEventList* events, int32_t numFrames) {
    if (events == nullptr) return;
    const int32_t claimed = events->getEventCount();
    const int32_t count = claimed < kMaxMidiMessages ? claimed : kMaxMidiMessages;
    for (int32_t i = 0; i < count && numMidi < kMaxMidiMessages; ++i) {
        Event event{};
        if (events->getEvent(i, event) != kResultOk) break;
        if (event.type != kNoteOnEvent || event.busIndex != 0) continue;
        const int32_t frame = clampFrame(event.sampleOffset, numFrames);
        const int16_t channel = event.noteOn.channel;
        const int16_t pitch = event.noteOn.pitch;
        TimedChange& change = changes[numChanges++];
        change = TimedChange{frame, TimedChange::kMidi, 0, 0.0f, {}};
        change.midi.frame = frame;
        change.midi.status = static_cast<uint8_t>(kNoteOnStatus | (channel < 0 || channel > 15 ? 0 : channel));
        change.midi.data1 = static_cast<uint8_t>(pitch < 0 ? 0 : (pitch > 127 ? 127 : pitch));
        change.midi.data2 = midiVelocity(event.noteOn.velocity);
        change.midi.size = 3;
        ++numMidi;
    }
}

void Component::collectChanges(IParameterChanges* list, int32_t numFrames) {
    if (list == nullptr) return;
    // Every queue holds a point at the least: no more queues than points.
    const int32_t claimed = list->getParameterCount();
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

// The host's record read whole. A host that gives none has no transport, as
// a VST 2.4 host that answers no time info.
void Component::readContext(const ProcessContext* host) {
    if (host == nullptr) {
        loop.transport().reset();
        return;
    }
    ProcessContext record;
    std::memcpy(&record, host, sizeof record);
    loop.position(0, hostPositionOf(record));
}

// Each output bus says which of its channels hold only zeros, as the plug-in
// reported them for every block of the call (silent: bits of the plug-in's
// channels); a channel the host gave no buffer is not flagged.
void Component::markSilence(const ProcessData& data, uint32_t silent) {
    if (data.outputs == nullptr || data.numSamples < 1) return;
    const int32_t declared = static_cast<int32_t>(plugin->outputBuses.size());
    const int32_t buses = data.numOutputs < declared ? data.numOutputs : declared;
    unsigned char* records = reinterpret_cast<unsigned char*>(data.outputs);
    silent &= givenChannels;
    for (int32_t b = 0; b < buses; ++b) {
        const AudioBus& output = plugin->outputBuses[static_cast<size_t>(b)];
        const uint64_t flags = (silent & plugin->busChannels(b)) >> output.firstChannel;
        std::memcpy(
            records + static_cast<size_t>(b) * sizeof(AudioBusBuffers) + offsetof(AudioBusBuffers, silenceFlags),
            &flags, sizeof flags);
    }
}

// The host's output channels, read from its bus records; null where it gave none.
void Component::findOutputs(const ProcessData& data) {
    for (float*& channel : hostOutputs) channel = nullptr;
    givenChannels = 0;
    if (data.outputs == nullptr) return;
    const int32_t declared = static_cast<int32_t>(plugin->outputBuses.size());
    const int32_t buses = data.numOutputs < declared ? data.numOutputs : declared;
    unsigned char* records = reinterpret_cast<unsigned char*>(data.outputs);
    for (int32_t b = 0; b < buses; ++b) {
        const AudioBus& output = plugin->outputBuses[static_cast<size_t>(b)];
        AudioBusBuffers bus;
        std::memcpy(&bus, records + static_cast<size_t>(b) * sizeof bus, sizeof bus);
        if (bus.channelBuffers32 == nullptr) continue;
        const int32_t channels = bus.numChannels < output.channels ? bus.numChannels : output.channels;
        for (int32_t c = 0; c < channels; ++c) {
            float*& channel = hostOutputs[output.firstChannel + c];
            std::memcpy(&channel, bus.channelBuffers32 + c, sizeof channel);
            if (channel != nullptr) givenChannels |= uint32_t{1} << (output.firstChannel + c);
        }
    }
}

void Component::silence(const ProcessData& data) {
    findOutputs(data);
    for (float* channel : hostOutputs) {
        if (channel != nullptr) std::memset(channel, 0, static_cast<size_t>(data.numSamples) * sizeof(float));
    }
    markSilence(data, ~uint32_t{0});
}

tresult Component::process(ProcessData& hostData) {
    if (isNullReference(&hostData)) return kInvalidArgument;
    if (!initialized.load()) return kNotInitialized;
    ProcessData data;
    std::memcpy(&data, &hostData, sizeof data);
    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0) return kInvalidArgument;
    const int32_t numFrames = data.numSamples;
    if (!active.load()) {
        if (numFrames > 0) silence(data);
        return kResultFalse;
    }
    // A call without frames only hands over parameter changes.
    if (numFrames > 0) {
        findOutputs(data);
    } else {
        for (float*& channel : hostOutputs) channel = nullptr;
    }
    // Changes reach the cells in the host's own floating-point mode, as a
    // VST 2.4 host's parameter calls do; the block runner sets the blocks'.
    plugin->silentThroughCall = ~uint32_t{0};
    const bool done = loop.run(nullptr, hostOutputs, numFrames, [&](SegmentLoop& segments) {
        numChanges = 0;
        numPoints = 0;
        numMidi = 0;
        outputChanges = data.outputParameterChanges;
        collectChanges(data.inputParameterChanges, numFrames);
        if (numFrames > 0) {
            collectEvents(data.inputEvents, numFrames);
            readContext(data.processContext);
        }
        sortByFrame(changes, numChanges, sorting);
        segments.play(changes, numChanges);
    });
    // A call that failed was silenced whole.
    markSilence(data, done ? plugin->silentThroughCall : ~uint32_t{0});
    return done ? kResultOk : kInternalError;
}

}  // namespace mpc::vst3

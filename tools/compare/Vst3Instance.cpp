#include "tools/compare/Vst3Instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tools/compare/Vst3Module.h"

namespace compare::vst3 {

using namespace host::vst3;

std::unique_ptr<InstanceUnderTest> Vst3Module::instantiate() const {
    try {
        return std::make_unique<Vst3Instance>(std::make_unique<host::vst3::Vst3Instance>(module));
    } catch (const host::vst3::LoadError&) {
        return nullptr;
    }
}

Vst3Instance::Vst3Instance(std::unique_ptr<host::vst3::Vst3Instance> made) : instance(std::move(made)) {
    const int32_t count = instance->controller->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (instance->controller->getParameterInfo(i, info) == kResultOk &&
            (info.flags & (kIsHidden | kIsProgramChange)) == 0) {
            ++numParameters;
        }
    }
    pending.assign(static_cast<size_t>(numParameters), 0.0f);
    isPending.assign(static_cast<size_t>(numParameters), false);
    if (instance->midiMapping != nullptr) instance->midiMapping->getMidiControllerAssignment(0, 0, 120, silence);
}

void Vst3Instance::setParameter(int32_t index, float value) {
    if (!valid(index) || std::isnan(value)) return;
    instance->controller->setParamNormalized(static_cast<ParamID>(index), value);
    pending[static_cast<size_t>(index)] = value;
    isPending[static_cast<size_t>(index)] = true;
}

float Vst3Instance::parameter(int32_t index) {
    if (!valid(index)) return 0.0f;
    return static_cast<float>(instance->controller->getParamNormalized(static_cast<ParamID>(index)));
}

Answer Vst3Instance::setParameterText(int32_t index, const std::string& text) {
    if (!valid(index)) return 0;
    char16 units[128] = {};
    for (size_t i = 0; i < text.size() && i < 127; ++i) units[i] = static_cast<unsigned char>(text[i]);
    ParamValue value = 0.0;
    if (instance->controller->getParamValueByString(static_cast<ParamID>(index), units, value) != kResultOk) return 0;
    setParameter(index, static_cast<float>(value));
    return 1;
}

std::vector<float> Vst3Instance::plainValues() {
    std::vector<float> values;
    for (int32_t i = 0; i < numParameters; ++i) {
        const auto id = static_cast<ParamID>(i);
        values.push_back(static_cast<float>(
            instance->controller->normalizedParamToPlain(id, instance->controller->getParamNormalized(id))));
    }
    return values;
}

// The format has no bulk write: for the reset the bulk write carries, the
// host restores the state as it stands, then sets each value, which the
// processor takes in the next block before that reset.
Answer Vst3Instance::writePlainValues(const std::vector<float>& values) {
    if (static_cast<int32_t>(values.size()) != numParameters) return 0;
    restoreState(saveState());
    for (int32_t i = 0; i < numParameters; ++i) {
        const auto id = static_cast<ParamID>(i);
        const ParamValue normalized = instance->controller->plainParamToNormalized(id, values[static_cast<size_t>(i)]);
        if (!std::isnan(normalized)) setParameter(i, static_cast<float>(normalized));
    }
    return numParameters;
}

// A VST 3 processor takes values only in a block, and only while active: an
// inactive one is activated for a block of no frames and deactivated again,
// which is heard by nothing, since its next activation resets it.
void Vst3Instance::sendPending() {
    if (std::find(isPending.begin(), isPending.end(), true) == isPending.end()) return;
    for (int32_t i = 0; i < numParameters; ++i) {
        if (isPending[static_cast<size_t>(i)])
            instance->changes.add(static_cast<ParamID>(i), 0, pending[static_cast<size_t>(i)]);
    }
    isPending.assign(isPending.size(), false);
    if (!active) {
        instance->component->setActive(1);
        instance->processor->setProcessing(1);
    }
    float* none[4] = {};
    instance->processInto(none, 0);
    if (!active) {
        instance->processor->setProcessing(0);
        instance->component->setActive(0);
    }
}

std::vector<uint8_t> Vst3Instance::saveState() {
    sendPending();
    return instance->getState();
}

// The VST 2.4 module took the edits before the state, which leaves those of
// the parameters it does not name.
Answer Vst3Instance::restoreState(const std::vector<uint8_t>& bytes) {
    sendPending();
    return instance->setState(bytes) == kResultOk ? 1 : 0;
}

Answer Vst3Instance::selectProgram(int32_t) {
    return 0;  // one program, which selecting changes nothing of
}

void Vst3Instance::setUp() {
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    instance->processor->setupProcessing(setup);
}

Answer Vst3Instance::setSampleRate(double rate) {
    if (std::isfinite(static_cast<float>(rate)) && static_cast<float>(rate) > 0.0f) {
        sampleRate = static_cast<double>(static_cast<float>(rate));  // as the VST 2.4 call carries it
        setUp();
    }
    return 0;
}

Answer Vst3Instance::setBlockSize(int32_t frames) {
    maxBlock = frames;
    setUp();
    return 0;
}

Answer Vst3Instance::setActive(bool on) {
    if (on && active) {
        // Mains on again without off: deactivated and activated, as a host must.
        instance->processor->setProcessing(0);
        instance->component->setActive(0);
    }
    if (!on && !active) return 0;
    instance->component->setActive(on ? 1 : 0);
    instance->processor->setProcessing(on ? 1 : 0);
    active = on;
    if (on) {
        mpc::resetFollower(follower);  // activation starts the plug-in's afresh
        // The VST 2.4 module resets with the values set while it was off.
        if (std::find(isPending.begin(), isPending.end(), true) != isPending.end()) {
            sendPending();
            instance->processor->setProcessing(0);
            instance->component->setActive(0);
            instance->component->setActive(1);
            instance->processor->setProcessing(1);
        }
    }
    return 0;
}

// The plug-in silences before it starts the notes of the same frame, the
// order a host's loop restart needs; a VST 2.4 host's note-on before a
// controller 120 or 123 at one frame has no VST 3 form.
Answer Vst3Instance::sendMidi(const std::vector<MidiEvent>& events) {
    auto frameOf = [&](const MidiEvent& event) { return event.frame < 0 ? 0 : event.frame; };
    for (size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& event = events[i];
        if ((event.status & 0xF0) != 0xB0 || (event.data1 != 120 && event.data1 != 123)) continue;
        for (size_t j = 0; j < events.size(); ++j) {
            const MidiEvent& other = events[j];
            const bool before = frameOf(other) < frameOf(event) || (frameOf(other) == frameOf(event) && j < i);
            if ((other.status & 0xF0) == 0x90 && other.data2 != 0 && frameOf(other) == frameOf(event) && before) {
                return kNotExpressible;
            }
        }
    }
    midi.insert(midi.end(), events.begin(), events.end());
    return 1;
}

namespace {

// The position the process context below carries, as the plug-in reads it.
mpc::HostPosition positionOf(const Transport& time) {
    mpc::HostPosition position;
    position.hasSpeed = true;
    position.speed = time.playing ? 1.0 : 0.0;
    position.hasFrame = true;
    position.frame = static_cast<double>(static_cast<int64_t>(time.samplePos));
    position.hasBeatUnit = true;
    position.beatUnit = 4.0;
    position.hasBeat = (time.fields & kPositionField) != 0;
    position.beat = time.ppq;
    position.hasBeatsPerMinute = (time.fields & kTempoField) != 0;
    position.beatsPerMinute = time.tempo;
    position.hasBeatsPerBar = (time.fields & kTimeSignatureField) != 0;
    position.beatsPerBar = 4.0;
    return position;
}

}  // namespace

// The plug-in follows the host's positions through their rounding; it plays
// to this transport as the VST 2.4 module does where its follower lands on
// the very position and tempo the host gave, and the playing state.
bool Vst3Instance::followsAsVst2(const Transport* time) const {
    if (time == nullptr) return true;
    mpc::PositionFollower probe = follower;
    mpc::followPosition(probe, positionOf(*time), sampleRate);
    mpc::ProcessContext context{};
    mpc::fillTransport(probe, context, sampleRate);
    // What the VST 2.4 module makes of the same time info, in the fields the
    // plug-in plays to.
    // Stopped, the pattern is still and each block takes the position anew,
    // so where a stopped transport stands is not heard.
    if (!time->playing) return !context.playing;
    const bool hasPosition = (time->fields & kPositionField) != 0;
    const double tempo = (time->fields & kTempoField) != 0 ? time->tempo : 120.0;
    const double ppq = hasPosition ? time->ppq : 0.0;
    return context.playing == time->playing && context.ppqValid == hasPosition &&
           std::memcmp(&context.ppqPosition, &ppq, sizeof ppq) == 0 && context.tempo == tempo;
}

void Vst3Instance::process(float* const* outputs, int32_t frames, const Transport* time, double rate) {
    if (frames < 1) return;  // as a VST 2.4 block of no frames, which passes nothing on
    // A VST 3 host activates before it processes; the first block of a
    // VST 2.4 host that never switched the mains on prepares the same way.
    if (!active) setActive(true);
    for (int32_t i = 0; i < numParameters; ++i) {
        if (isPending[static_cast<size_t>(i)])
            instance->changes.add(static_cast<ParamID>(i), 0, pending[static_cast<size_t>(i)]);
    }
    isPending.assign(isPending.size(), false);
    for (const MidiEvent& event : midi) {
        const uint8_t kind = event.status & 0xF0;
        const int16_t channel = event.status & 0x0F;
        if (kind == 0x90 && event.data2 != 0) {
            instance->events.addNoteOn(event.frame, event.data1, static_cast<float>(event.data2) / 127.0f, channel);
        } else if (kind == 0xB0 && (event.data1 == 120 || event.data1 == 123)) {
            instance->changes.add(silence, event.frame, static_cast<double>(event.data2) / 127.0);
        }
    }
    midi.clear();
    instance->sendsContext = time != nullptr;
    if (time == nullptr) {
        mpc::resetFollower(follower);
    } else {
        mpc::followPosition(follower, positionOf(*time), sampleRate);
    }
    mpc::advanceFollower(follower, frames);
    if (time != nullptr) {
        ProcessContext& context = instance->context;
        context = ProcessContext{};
        context.state = (time->playing ? kPlaying : 0) |
                        ((time->fields & kPositionField) != 0 ? kProjectTimeMusicValid : 0) |
                        ((time->fields & kTempoField) != 0 ? kTempoValid : 0) |
                        ((time->fields & kTimeSignatureField) != 0 ? kTimeSigValid : 0);
        context.sampleRate = rate;
        context.projectTimeSamples = static_cast<int64_t>(time->samplePos);
        context.projectTimeMusic = time->ppq;
        context.tempo = time->tempo;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
    }
    instance->processInto(outputs, frames);
}

std::string Vst3Instance::falseClaim(float* const* outputs, int32_t frames) const {
    if (frames < 1) return {};
    for (int b = 0; b < 2; ++b) {
        const uint64_t flags = instance->silenceFlags[b];
        if (flags == host::vst3::Vst3Instance::kFlagsLeftAlone) continue;  // a module that says nothing
        if (flags >> 2 != 0) return "bus " + std::to_string(b) + " flags channels it does not have";
        for (int c = 0; c < 2; ++c) {
            const float* channel = outputs[2 * b + c];
            if ((flags >> c & 1u) == 0 || channel == nullptr) continue;
            for (int32_t i = 0; i < frames; ++i) {
                if (channel[i] != 0.0f) {
                    return "channel " + std::to_string(2 * b + c) + " is flagged silent but holds " +
                           std::to_string(channel[i]) + " at frame " + std::to_string(i);
                }
            }
        }
    }
    return {};
}

}  // namespace compare::vst3

/*
 * Loads a CLAP instance and drives it through the InstanceUnderTest calls. Parameter changes
 * become events by way of send, while MIDI waits in midi until process sorts it and hands it over.
 * The sample rate and block size are only noted until setActive starts the plug-in, which process
 * does itself when the instance is inactive. The ranges read at construction serve the index
 * checks and the conversions between 0 to 1 and plain values.
 */
#include "tools/compare/ClapInstance.h"

#include <cmath>

#include "tools/compare/ClapModule.h"

namespace compare::clap {

using namespace host::clapabi;

std::unique_ptr<InstanceUnderTest> ClapModule::instantiate() const {
    try {
        // The inner object is the host's instance, the outer one the adapter around it. Only a
        // LoadError becomes null; other exceptions pass through.
        return std::make_unique<ClapInstance>(std::make_unique<host::clap::ClapInstance>(module));
    } catch (const host::clap::LoadError&) {
        return nullptr;
    }
}

ClapInstance::ClapInstance(std::unique_ptr<host::clap::ClapInstance> made) : instance(std::move(made)) {
    // Read once and kept: parameterCount and valid go by this list, so a later change in the
    // plug-in's parameters is not seen.
    for (uint32_t i = 0; i < instance->paramCount(); ++i) infos.push_back(instance->paramInfo(i));
}

double ClapInstance::plainOf(int32_t index, float normalized) const {
    // The index is used unchecked, so callers must test it with valid first. A stepped range from
    // 0 to 3 at 0.5 gives 1.5, which rounds away from zero to 2.
    const clap_param_info_t& info = infos[static_cast<size_t>(index)];
    const double t = normalized < 0.0f ? 0.0 : (normalized > 1.0f ? 1.0 : normalized);
    const double plain = info.min_value + t * (info.max_value - info.min_value);
    return (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::round(plain) : plain;
}

void ClapInstance::send(int32_t index, double plain) {
    instance->events.addParam(0, static_cast<uint32_t>(index), plain);
    if (!active) instance->flush();
}

void ClapInstance::setParameter(int32_t index, float value) {
    if (!valid(index) || std::isnan(value)) return;
    send(index, plainOf(index, value));
}

float ClapInstance::parameter(int32_t index) {
    if (!valid(index)) return 0.0f;
    const clap_param_info_t& info = infos[static_cast<size_t>(index)];
    const double span = info.max_value - info.min_value;
    // A parameter whose ends are equal has no span to divide by and reads as 0.
    return span == 0.0 ? 0.0f
                       : static_cast<float>((instance->value(static_cast<uint32_t>(index)) - info.min_value) / span);
}

Answer ClapInstance::setParameterText(int32_t index, const std::string& text) {
    double plain = 0.0;
    // The index is tested first, so fromText never gets a bad one. The plain value it yields is
    // sent as it is, without clamping or rounding.
    if (!valid(index) || !instance->fromText(static_cast<uint32_t>(index), text, plain)) return 0;
    send(index, plain);
    return 1;
}

std::vector<float> ClapInstance::plainValues() {
    std::vector<float> values;
    for (int32_t i = 0; i < parameterCount(); ++i)
        values.push_back(static_cast<float>(instance->value(static_cast<uint32_t>(i))));
    return values;
}

// The format has no bulk write: the host sets each value and, for the reset
// the bulk write carries, loads the state those values make.
Answer ClapInstance::writePlainValues(const std::vector<float>& values) {
    if (static_cast<int32_t>(values.size()) != parameterCount()) return 0;
    for (int32_t i = 0; i < parameterCount(); ++i) send(i, values[static_cast<size_t>(i)]);
    // While active, the values are still queued events. An empty block delivers them before the
    // state is saved; without it restoreState would clear them unsent.
    if (active) process(nullptr, 0, nullptr, sampleRate);
    restoreState(saveState());
    return parameterCount();
}

std::vector<uint8_t> ClapInstance::saveState() {
    std::vector<uint8_t> bytes;
    if (!instance->saveState(bytes)) bytes.clear();
    return bytes;
}

// Values the host had not yet sent are superseded by the state.
Answer ClapInstance::restoreState(const std::vector<uint8_t>& bytes) {
    instance->events.clear();
    return instance->loadState(bytes) ? 1 : 0;
}

Answer ClapInstance::selectProgram(int32_t) {
    return 0;  // one program, which selecting changes nothing of
}

// Taken at the next activation, as the format allows.
Answer ClapInstance::setSampleRate(double rate) {
    // Narrowed to float because a VST 2.4 host passes the rate as one: 44100.1 becomes
    // 44100.1015625. Zero, negative, infinite and NaN rates leave the old one in place.
    if (std::isfinite(static_cast<float>(rate)) && static_cast<float>(rate) > 0.0f) {
        sampleRate = static_cast<double>(static_cast<float>(rate));
    }
    return 0;
}

Answer ClapInstance::setBlockSize(int32_t frames) {
    if (frames > 0) maxBlock = frames;
    return 0;
}

Answer ClapInstance::setActive(bool on) {
    if (!on && !active) return 0;
    // Switching on while already on stops and starts again, which is how a new rate or block size
    // is taken up.
    if (active) instance->stop();
    active = false;
    // A block size of 128 is announced as 4096, one of 8192 as itself. If the start fails, active
    // stays false and the next process tries again.
    if (on) active = instance->start(sampleRate, static_cast<uint32_t>(maxBlock < 4096 ? 4096 : maxBlock));
    return 0;
}

Answer ClapInstance::sendMidi(const std::vector<MidiEvent>& events) {
    midi.insert(midi.end(), events.begin(), events.end());
    return 1;
}

void ClapInstance::process(float* const* outputs, int32_t frames, const Transport* time, double) {
    if (frames < 0) return;
    if (!active) setActive(true);
    // The host's events in the order of their frames, each frame's in the order sent.
    std::vector<MidiEvent> sorted = midi;
    for (size_t i = 1; i < sorted.size(); ++i) {
        // The strict comparison never swaps equal frames, which keeps the order sent. Negative
        // frames count as 0.
        for (size_t j = i; j > 0 && std::max(sorted[j - 1].frame, 0) > std::max(sorted[j].frame, 0); --j) {
            std::swap(sorted[j - 1], sorted[j]);
        }
    }
    for (const MidiEvent& event : sorted) {
        const uint32_t at = static_cast<uint32_t>(event.frame < 0 ? 0 : event.frame);
        // A note-on with velocity 0 means note-off in MIDI, so it goes on as plain MIDI. Status
        // 0x93 with velocity 127 becomes a note on channel 3 at 1.0.
        if ((event.status & 0xF0) == 0x90 && event.data2 != 0) {
            instance->events.addNote(CLAP_EVENT_NOTE_ON, at, event.data1, event.data2 / 127.0, event.status & 0x0F);
        } else {
            instance->events.addMidi(at, event.status, event.data1, event.data2);
        }
    }
    midi.clear();
    instance->hasTransport = time != nullptr;
    if (time != nullptr) {
        clap_event_transport_t& t = instance->transport;
        t = host::clap::transportAt(time->playing, time->tempo, time->ppq, time->samplePos / sampleRate);
        // Replaces the flags transportAt set, so that beats, tempo and time signature are declared
        // only where the host's fields include them.
        t.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | (time->playing ? CLAP_TRANSPORT_IS_PLAYING : 0u) |
                  ((time->fields & kPositionField) != 0 ? CLAP_TRANSPORT_HAS_BEATS_TIMELINE : 0u) |
                  ((time->fields & kTempoField) != 0 ? CLAP_TRANSPORT_HAS_TEMPO : 0u) |
                  ((time->fields & kTimeSignatureField) != 0 ? CLAP_TRANSPORT_HAS_TIME_SIGNATURE : 0u);
    }
    if (outputs == nullptr || frames == 0) {
        // Without outputs the call is still made, with four null channels to match outputCount, so
        // that the queued events reach the plug-in.
        float* none[4] = {};
        instance->processInto(none, static_cast<uint32_t>(frames));
    } else {
        instance->processInto(outputs, static_cast<uint32_t>(frames));
    }
}

}  // namespace compare::clap

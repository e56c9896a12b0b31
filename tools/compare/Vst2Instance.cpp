/*
 * Turns the requests of the comparison into VST 2.4 calls on one instance: parameter values go
 * straight through the effect record's function pointers, audio through processReplacing, and the
 * rest through the host instance. Byte blocks and event lists are built for one call and dropped
 * after it. process publishes the time to the shared host immediately before it renders.
 */
#include "tools/compare/Vst2Instance.h"

#include <cstring>

#include "core/VendorRequests.h"
#include "tools/compare/Vst2Host.h"
#include "tools/host/EventList.h"

namespace compare::vst2 {

// made is moved from by the first initializer, so effect must be read through instance, which the
// class declares first.
Vst2Instance::Vst2Instance(std::unique_ptr<host::Instance> made)
    : instance(std::move(made)), effect(instance->effect) {}

void Vst2Instance::open() {
    instance->call(mpc::effOpen);
}

int32_t Vst2Instance::parameterCount() const {
    return effect->numParams;
}

int32_t Vst2Instance::outputCount() const {
    return effect->numOutputs;
}

void Vst2Instance::setParameter(int32_t index, float value) {
    effect->setParameter(effect, index, value);
}

float Vst2Instance::parameter(int32_t index) {
    return effect->getParameter(effect, index);
}

Answer Vst2Instance::setParameterText(int32_t index, const std::string& text) {
    return instance->setParameterText(index, text);
}

std::vector<float> Vst2Instance::plainValues() {
    return instance->plainValues();
}

Answer Vst2Instance::writePlainValues(const std::vector<float>& values) {
    // The request's bytes: the count, then the values.
    const int32_t count = static_cast<int32_t>(values.size());
    // Three values make 4 + 12 = 16 bytes; an empty list still sends its count of 0.
    std::vector<unsigned char> bytes(sizeof count + values.size() * sizeof(float));
    std::memcpy(bytes.data(), &count, sizeof count);
    if (!values.empty()) std::memcpy(bytes.data() + sizeof count, values.data(), values.size() * sizeof(float));
    return instance->call(mpc::effVendorSpecific, mpc::kSdkToolsRequest, mpc::kSetPlainValues, bytes.data());
}

std::vector<uint8_t> Vst2Instance::saveState() {
    void* data = nullptr;
    const intptr_t size = instance->call(mpc::effGetChunk, 0, 0, &data);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size <= 0 || bytes == nullptr) return {};
    // Copied out at once, so the result does not depend on how long the plug-in keeps its buffer.
    return std::vector<uint8_t>(bytes, bytes + size);
}

Answer Vst2Instance::restoreState(const std::vector<uint8_t>& bytes) {
    // The plug-in gets a copy of its own, as from a host's file.
    std::vector<uint8_t> copy = bytes;
    return instance->call(mpc::effSetChunk, 0, static_cast<intptr_t>(copy.size()),
                          copy.empty() ? nullptr : copy.data());
}

Answer Vst2Instance::selectProgram(int32_t program) {
    return instance->call(mpc::effSetProgram, 0, program);
}

Answer Vst2Instance::setSampleRate(double rate) {
    // The rate travels in the float option argument, so it is rounded to single precision on the
    // way.
    return instance->call(mpc::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

Answer Vst2Instance::setBlockSize(int32_t frames) {
    return instance->call(mpc::effSetBlockSize, 0, frames);
}

Answer Vst2Instance::setActive(bool active) {
    return instance->call(mpc::effMainsChanged, 0, active ? 1 : 0);
}

Answer Vst2Instance::sendMidi(const std::vector<MidiEvent>& events) {
    std::vector<mpc::VstMidiEvent> vstEvents;
    vstEvents.reserve(events.size());
    for (const MidiEvent& event : events) {
        vstEvents.push_back(host::midiEvent(event.frame, event.status, event.data1, event.data2));
    }
    return instance->sendMidi(vstEvents);
}

void Vst2Instance::process(float* const* outputs, int32_t frames, const Transport* time, double rate) {
    // processReplacing takes a mutable array of channel pointers, so it gets this copy; outputs
    // must hold at least numOutputs entries, as that many are read.
    channels.assign(outputs, outputs + effect->numOutputs);
    answerTime(time, rate);
    effect->processReplacing(effect, nullptr, channels.data(), frames);
}

}  // namespace compare::vst2

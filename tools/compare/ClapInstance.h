#pragma once
// A CLAP instance under test, given what a VST 2.4 host asks in the terms of
// its own format, as a host that offers both formats translates: a value
// from 0 to 1 as the plain value at that point of the parameter's range
// (stepped ones rounded to their step) and read back the same way, the
// set-up to activation, note-ons to note events and other MIDI as MIDI
// events, the transport to the process record's. Answers are the VST 2.4
// dispatcher's. Two CLAP files compare bit for bit this way; against another
// format the values differ where the plug-in's own mapping is not linear.

#include <vector>

#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/ClapHost.h"

namespace compare::clap {

class ClapInstance : public InstanceUnderTest {
public:
    explicit ClapInstance(std::unique_ptr<host::clap::ClapInstance> instance);

    void open() override {}
    int32_t parameterCount() const override { return static_cast<int32_t>(infos.size()); }
    int32_t outputCount() const override { return 4; }
    void setParameter(int32_t index, float value) override;
    float parameter(int32_t index) override;
    Answer setParameterText(int32_t index, const std::string& text) override;
    std::vector<float> plainValues() override;
    Answer writePlainValues(const std::vector<float>& values) override;
    std::vector<uint8_t> saveState() override;
    Answer restoreState(const std::vector<uint8_t>& bytes) override;
    Answer selectProgram(int32_t program) override;
    Answer setSampleRate(double rate) override;
    Answer setBlockSize(int32_t frames) override;
    Answer setActive(bool active) override;
    Answer sendMidi(const std::vector<MidiEvent>& events) override;
    void process(float* const* outputs, int32_t frames, const Transport* time, double rate) override;

private:
    bool valid(int32_t index) const { return index >= 0 && index < parameterCount(); }
    double plainOf(int32_t index, float normalized) const;
    // A value goes in a flush while inactive, in the next block while active.
    void send(int32_t index, double plain);

    std::unique_ptr<host::clap::ClapInstance> instance;
    std::vector<host::clapabi::clap_param_info_t> infos;
    std::vector<MidiEvent> midi;
    double sampleRate = 44100.0;
    int32_t maxBlock = 128;
    bool active = false;
};

}  // namespace compare::clap

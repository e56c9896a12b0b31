#pragma once
// An LV2 instance under test, given what a VST 2.4 host asks in the terms of
// its own format, as a host that offers both formats translates: a value
// from 0 to 1 as the plain value at that point of the port's range (stepped
// ones rounded), written to its control port for the next run and read back
// from it; the rate by a new instance that takes the old one's state; the
// transport as a time:Position at the start of a run where it changed or
// the host had given none before, MIDI as MIDI events of the run's
// sequence. Answers are the VST 2.4 dispatcher's. Two LV2 bundles compare
// bit for bit this way.

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

#include "tools/compare/Lv2Module.h"

namespace compare::lv2 {

class Lv2Instance : public InstanceUnderTest {
public:
    Lv2Instance(const LV2_Descriptor* descriptor, std::string bundle, std::vector<ControlRange> ranges);
    ~Lv2Instance() override;
    // Whether the module made an instance.
    bool made() const { return handle != nullptr; }

    void open() override {}
    int32_t parameterCount() const override { return static_cast<int32_t>(ranges.size()); }
    int32_t outputCount() const override { return 4; }
    void setParameter(int32_t index, float value) override;
    float parameter(int32_t index) override;
    Answer setParameterText(int32_t, const std::string&) override { return 0; }
    std::vector<float> plainValues() override { return controls; }
    Answer writePlainValues(const std::vector<float>& values) override;
    std::vector<uint8_t> saveState() override;
    Answer restoreState(const std::vector<uint8_t>& bytes) override;
    Answer selectProgram(int32_t) override { return 0; }
    Answer setSampleRate(double rate) override;
    Answer setBlockSize(int32_t) override { return 0; }
    Answer setActive(bool active) override;
    Answer sendMidi(const std::vector<MidiEvent>& events) override;
    void process(float* const* outputs, int32_t frames, const Transport* time, double rate) override;

private:
    bool valid(int32_t index) const { return index >= 0 && index < parameterCount(); }
    void instantiateAt(double rate);
    void connectPorts(float* const* outputs);
    LV2_URID map(const char* uri);

    const LV2_Descriptor* descriptor;
    std::string bundle;
    std::vector<ControlRange> ranges;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map uridMap{};
    LV2_Feature mapFeature{};
    LV2_Handle handle = nullptr;
    double instanceRate = 44100.0;
    double wantedRate = 44100.0;
    bool active = false;
    bool gaveTime = false;
    std::vector<float> controls;
    float latency = 0.0f;
    std::vector<std::vector<float>> scratch;  // for the channels the host leaves out
    std::vector<uint64_t> sequence;
    std::vector<MidiEvent> midi;
};

}  // namespace compare::lv2

#pragma once
// A VST 3 instance under test, given what a VST 2.4 host asks in the terms
// of its own format, as a host that offers both formats translates:
// parameter values to the controller and to the next block's change queues
// at offset 0, the set-up to setupProcessing, note-ons to note events, the
// controllers 120 and 123 to the control the plug-in maps them to, the
// transport to its process context. Answers are the VST 2.4 dispatcher's.

#include <vector>

#include "core/PositionFollower.h"
#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/Vst3Instance.h"

namespace compare::vst3 {

class Vst3Instance : public InstanceUnderTest {
public:
    explicit Vst3Instance(std::unique_ptr<host::vst3::Vst3Instance> instance);

    void open() override {}
    int32_t parameterCount() const override { return numParameters; }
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
    // A channel the plug-in flagged silent holds a sample that is not zero.
    std::string falseClaim(float* const* outputs, int32_t frames) const override;
    // The edits not yet sent, handed to the processor in a block of no
    // frames: its cells then hold what a VST 2.4 module's would.
    void sendPending();
    bool followsAsVst2(const Transport* time) const override;

private:
    bool valid(int32_t index) const { return index >= 0 && index < numParameters; }
    void setUp();

    std::unique_ptr<host::vst3::Vst3Instance> instance;
    int32_t numParameters = 0;
    host::vst3::ParamID silence = 0;
    // The last value the host gave each parameter since the last block.
    std::vector<float> pending;
    std::vector<bool> isPending;
    std::vector<MidiEvent> midi;
    // The framework's position follower as the plug-in runs it, given the
    // same positions, so that the host knows where the two formats part.
    mpc::PositionFollower follower;
    double sampleRate = 44100.0;
    int32_t maxBlock = 128;
    bool active = false;
};

}  // namespace compare::vst3

/*
 * Adapts one VST 2.4 plug-in instance to the interface the comparison drives. Calls are passed on
 * as they come, without tracking whether the plug-in was opened or activated, so the caller keeps
 * the order a host would.
 */
#pragma once
// A VST 2.4 instance under test, driven through its effect record.

#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

namespace compare::vst2 {

class Vst2Instance : public InstanceUnderTest {
public:
    // The instance must have an effect record.
    explicit Vst2Instance(std::unique_ptr<host::Instance> instance);

    void open() override;
    int32_t parameterCount() const override;
    int32_t outputCount() const override;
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
    // outputs needs one entry for each output of the effect; a null time makes the host answer no
    // time for this block.
    void process(float* const* outputs, int32_t frames, const Transport* time, double rate) override;

private:
    std::unique_ptr<host::Instance> instance;
    // Read from instance once, at construction, so instance must stay declared before it.
    mpc::EffectRecord* effect;
    std::vector<float*> channels;
};

}  // namespace compare::vst2

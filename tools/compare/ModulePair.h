#pragma once
// One instance of each of two modules under test, given the same requests;
// each call says whether the two answered alike, and if not, how they
// differed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/compare/ModuleUnderTest.h"

namespace compare {

class ModulePair {
public:
    // ok() is false when either module refuses an instance.
    ModulePair(const ModuleUnderTest& a, const ModuleUnderTest& b);
    ModulePair(const ModulePair&) = delete;
    ModulePair& operator=(const ModulePair&) = delete;

    bool ok() const { return instances[0] != nullptr && instances[1] != nullptr; }
    // The first difference found.
    const std::string& difference() const { return what; }
    void prefixDifference(const std::string& where) { what = where + what; }

    int32_t parameterCount() const { return instances[0]->parameterCount(); }

    bool setParameter(int32_t index, float value);
    bool setParameterText(int32_t index, const std::string& text);
    bool sameParameter(int32_t index);
    // The bulk write of plain values; change picks which of the current
    // values are replaced and by what.
    bool writePlainValues(const std::function<void(float&)>& change);

    // Each instance keeps its own saved state; the two must be the same bytes.
    bool saveStates();
    // Gives each its saved state back, with the byte at position (modulo the
    // size) replaced when corrupt.
    bool restoreStates(bool corrupt, uint32_t position, uint8_t byte);
    bool selectProgram(int32_t program);

    bool setSampleRate(double rate);
    bool setBlockSize(int32_t frames);
    bool setActive(bool active);

    bool sendMidi(const std::vector<MidiEvent>& events);
    // Set once either instance could not be given the events it was sent, or
    // would not play to the transport as the VST 2.4 module does.
    bool notExpressible() const { return cutShort; }
    // One block through both, on output buffers filled with the same litter;
    // the channels in nullChannels (a bit each) get no buffer.
    bool process(int32_t frames, float litter, uint32_t nullChannels, const Transport* time, double rate);

private:
    bool same(const char* request, Answer a, Answer b);

    std::unique_ptr<InstanceUnderTest> instances[2];
    std::vector<uint8_t> states[2];
    std::vector<std::vector<float>> buffers[2];
    std::string what;
    bool cutShort = false;
};

}  // namespace compare

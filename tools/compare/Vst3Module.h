#pragma once
// A VST 3 bundle under test: loaded once as a host loads it, each instance
// made by its factory and driven through the host side of tools/host.

#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/Vst3Module.h"

namespace compare::vst3 {

class Vst3Module : public ModuleUnderTest {
public:
    // Throws host::vst3::LoadError when the bundle cannot be loaded.
    explicit Vst3Module(const std::string& bundle) : bundle_(bundle), module(bundle) {}

    const std::string& path() const override { return bundle_; }
    std::unique_ptr<InstanceUnderTest> instantiate() const override;

private:
    std::string bundle_;
    host::vst3::Vst3Module module;
};

}  // namespace compare::vst3

#pragma once
// A VST 2.4 module under test: the built module, loaded once, whose entry
// point makes each instance against the shared host of Vst2Host.

#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/Module.h"

namespace compare::vst2 {

class Vst2Module : public ModuleUnderTest {
public:
    // Throws host::LoadError when the file cannot be loaded.
    explicit Vst2Module(const std::string& path) : module(path) {}

    const std::string& path() const override { return module.path(); }
    std::unique_ptr<InstanceUnderTest> instantiate() const override;

private:
    host::Module module;
};

}  // namespace compare::vst2

#pragma once
// A CLAP file under test: loaded once as a host loads it, each instance made
// by its plug-in factory and driven through the CLAP host of tools/host.

#include "tools/compare/ModuleUnderTest.h"
#include "tools/host/ClapHost.h"

namespace compare::clap {

class ClapModule : public ModuleUnderTest {
public:
    // Throws host::clap::LoadError when the file cannot be loaded.
    explicit ClapModule(const std::string& file) : file_(file), module(file) {}

    const std::string& path() const override { return file_; }
    std::unique_ptr<InstanceUnderTest> instantiate() const override;

private:
    std::string file_;
    host::clap::ClapModule module;
};

}  // namespace compare::clap

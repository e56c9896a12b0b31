#pragma once
// A VST 3 bundle opened as a host opens it: the module in the bundle's folder
// for this machine (by `uname -m`), ModuleEntry, GetPluginFactory; and on
// closing the factory's release, ModuleExit and dlclose.

#include <stdexcept>
#include <string>

#include "tools/host/Vst3Interfaces.h"

namespace host::vst3 {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "Contents/x86_64-linux/TUNDRIX.so" for a bundle named TUNDRIX.vst3 on x86-64.
std::string moduleInBundle(const std::string& bundle);

class Vst3Module {
public:
    // Throws LoadError when the bundle has no module for this machine, or the
    // module lacks an entry point or refuses to start.
    explicit Vst3Module(const std::string& bundle);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    IPluginFactory* factory() const { return factory_; }
    const std::string& path() const { return path_; }
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    IPluginFactory* factory_ = nullptr;
};

}  // namespace host::vst3

#pragma once
// A built module opened with dlopen and its VSTPluginMain entry point.

#include <stdexcept>
#include <string>

#include "vst/abi/VstRecords.h"

namespace host {

using EntryPoint = mpc::EffectRecord* (*)(mpc::HostCallback);

// Why a module could not be opened, with the loader's reason.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Module {
public:
    // Throws LoadError when the file cannot be loaded or has no entry point.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    EntryPoint entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

// The module at path, opened once for the whole process; a module that
// cannot be opened ends the process with the reason.
const Module& processModule(const std::string& path);

#ifdef TUNDRIX_MODULE_PATH
// The module the program was built beside.
inline const Module& defaultModule() {
    return processModule(TUNDRIX_MODULE_PATH);
}
inline EntryPoint moduleEntryPoint() {
    return defaultModule().entry();
}
#endif

}  // namespace host

#pragma once
// A built module opened with dlopen and its instances, as a host sees them:
// VSTPluginMain with a host callback, then the effect record's callbacks.

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "vst/VstRecords.h"

namespace tools {

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            error = dlerror();
            return;
        }
        entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
        if (entry == nullptr) error = path + " has no VSTPluginMain";
    }
    ~LoadedModule() {
        if (library != nullptr) dlclose(library);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return entry != nullptr; }

    // A new instance, or null when the module refuses one.
    mpc::EffectRecord* open(mpc::HostCallback callback) const {
        mpc::EffectRecord* effect = entry(callback);
        if (effect == nullptr || effect->magic != mpc::kEffectMagic) return nullptr;
        effect->dispatcher(effect, mpc::effOpen, 0, 0, nullptr, 0.0f);
        return effect;
    }

    std::string error;

private:
    using EntryPoint = mpc::EffectRecord* (*)(mpc::HostCallback);
    void* library = nullptr;
    EntryPoint entry = nullptr;
};

inline intptr_t dispatch(mpc::EffectRecord* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float option = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

}  // namespace tools

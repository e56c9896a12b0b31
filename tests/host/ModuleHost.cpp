#include "tests/host/ModuleHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {
ScriptedHost* activeHost = nullptr;
}

ScriptedHost::ScriptedHost() {
    activeHost = this;
}
ScriptedHost::~ScriptedHost() {
    activeHost = nullptr;
}

intptr_t ScriptedHost::callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float option) {
    ScriptedHost* self = activeHost;
    if (self == nullptr) return 0;
    self->requests.push_back({effect, opcode, index, value, ptr, option});
    switch (opcode) {
        case mpc::audioMasterVersion:
            return self->versionAnswer;
        case mpc::audioMasterGetTime:
            return self->answersTime ? reinterpret_cast<intptr_t>(&self->timeInfo) : 0;
        default:
            return 0;
    }
}

int ScriptedHost::count(int32_t opcode) const {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [opcode](const HostRequest& r) { return r.opcode == opcode; }));
}

EntryPoint moduleEntryPoint() {
    static EntryPoint entry = [] {
        void* handle = dlopen(TUNDRIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", TUNDRIX_MODULE_PATH, dlerror());
            std::abort();
        }
        void* symbol = dlsym(handle, "VSTPluginMain");
        if (symbol == nullptr) {
            std::fprintf(stderr, "no VSTPluginMain in %s\n", TUNDRIX_MODULE_PATH);
            std::abort();
        }
        return reinterpret_cast<EntryPoint>(symbol);
    }();
    return entry;
}

Instance::Instance(mpc::HostCallback callback) : effect(moduleEntryPoint()(callback)) {
    if (effect == nullptr) {
        ADD_FAILURE() << "the module made no instance";
        return;
    }
    outputs.resize(static_cast<size_t>(effect->numOutputs));
}

Instance::~Instance() {
    close();
}

intptr_t Instance::call(int32_t opcode, int32_t index, intptr_t value, void* ptr, float option) {
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

void Instance::processBlock(int32_t numFrames) {
    std::vector<float*> pointers;
    for (auto& channel : outputs) {
        channel.assign(static_cast<size_t>(numFrames), 1.0f);
        pointers.push_back(channel.data());
    }
    effect->processReplacing(effect, nullptr, pointers.data(), numFrames);
}

void Instance::close() {
    if (effect == nullptr) return;
    call(mpc::effClose);
    effect = nullptr;
}

}  // namespace host

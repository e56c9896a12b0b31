// The module's one export, clap_entry: init and deinit counted, since hosts
// call them more than once; the plug-in factory and the preset discovery
// factory, nothing else.

#include <atomic>
#include <cstring>
#include <new>

#include "clap/Descriptor.h"
#include "clap/Instance.h"
#include "clap/PresetDiscovery.h"
#include "clap/abi/Entry.h"
#include "clap/abi/PresetDiscovery.h"

namespace mpc::clap {

namespace {

std::atomic<int32_t> initCount{0};

uint32_t factoryPluginCount(const PluginFactory*) {
    return 1;
}

const Descriptor* factoryDescriptor(const PluginFactory*, uint32_t index) {
    try {
        return index == 0 ? &pluginDescriptor() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Nothing is asked of the host here: it is used from init on.
const PluginRecord* factoryCreatePlugin(const PluginFactory*, const HostRecord* host, const char* pluginId) {
    if (host == nullptr || pluginId == nullptr || initCount.load() <= 0) return nullptr;
    try {
        if (std::strcmp(pluginId, pluginDescriptor().id) != 0) return nullptr;
        Instance* instance = new Instance(host);
        return instance->record();
    } catch (...) {
        return nullptr;
    }
}

constexpr PluginFactory kPluginFactory{factoryPluginCount, factoryDescriptor, factoryCreatePlugin};

bool entryInit(const char*) {
    initCount.fetch_add(1);
    return true;
}

void entryDeinit() {
    int32_t count = initCount.load();
    while (count > 0 && !initCount.compare_exchange_weak(count, count - 1)) {
    }
}

const void* entryGetFactory(const char* factoryId) {
    if (factoryId == nullptr || initCount.load() <= 0) return nullptr;
    if (std::strcmp(factoryId, kPluginFactoryId) == 0) return &kPluginFactory;
    if (std::strcmp(factoryId, kPresetDiscoveryFactoryId) == 0 ||
        std::strcmp(factoryId, kPresetDiscoveryFactoryIdCompat) == 0) {
        return &presetDiscoveryFactory();
    }
    return nullptr;
}

}  // namespace

}  // namespace mpc::clap

extern "C" __attribute__((visibility("default"))) const mpc::clap::Entry clap_entry = {
    mpc::clap::kVersion, mpc::clap::entryInit, mpc::clap::entryDeinit, mpc::clap::entryGetFactory};

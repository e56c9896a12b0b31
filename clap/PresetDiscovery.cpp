/*
 * Builds preset providers for a host and lists the factory sounds through them. The factory hands
 * out a heap object whose public record points back at it, and later calls on that record find
 * their object through that pointer. The indexer given at creation is kept for init, which
 * declares one location. A metadata call for that same location reports the sounds, each with its
 * name as the load key that Instance::loadPreset looks up.
 */
#include "clap/PresetDiscovery.h"

#include <cstring>
#include <new>

#include "clap/Descriptor.h"
#include "clap/FactorySounds.h"
#include "clap/abi/Extensions.h"

namespace mpc::clap {

namespace {

constexpr const char kProviderId[] = MPC_CLAP_PLUGIN_ID "/factory-sounds";

const PresetProviderDescriptor& providerDescriptor() {
    static const PresetProviderDescriptor descriptor{kVersion, kProviderId, "TUNDRIX factory sounds",
                                                     pluginDescriptor().vendor};
    return descriptor;
}

struct Provider {
    PresetProvider record;
    const PresetIndexer* indexer;
};

Provider* providerOf(const PresetProvider* provider) {
    if (provider == nullptr) return nullptr;
    void* data = nullptr;
    // A byte copy from the field's offset works whatever the record's alignment.
    std::memcpy(&data, reinterpret_cast<const unsigned char*>(provider) + offsetof(PresetProvider, providerData),
                sizeof data);
    return static_cast<Provider*>(data);
}

bool providerInit(const PresetProvider* provider) {
    Provider* self = providerOf(provider);
    if (self == nullptr) return false;
    PresetIndexer indexer;
    std::memcpy(&indexer, self->indexer, sizeof indexer);
    if (indexer.declareLocation == nullptr) return false;
    const PresetLocation location{kPresetIsFactoryContent, "TUNDRIX factory sounds", kPresetLocationPlugin, nullptr};
    // The call goes through the copied table but passes the host's own pointer, by which the host
    // knows its indexer.
    return indexer.declareLocation(self->indexer, &location);
}

void providerDestroy(const PresetProvider* provider) {
    // The record is a member of the object deleted here, so the host's pointer dies with it;
    // deleting null does nothing.
    delete providerOf(provider);
}

bool providerGetMetadata(const PresetProvider* provider, uint32_t kind, const char* location,
                         const PresetMetadataReceiver* receiver) {
    if (providerOf(provider) == nullptr || receiver == nullptr) return false;
    // Accepts just the pair that init declares: the plug-in kind with a null location.
    if (kind != kPresetLocationPlugin || location != nullptr) return false;
    PresetMetadataReceiver to;
    std::memcpy(&to, receiver, sizeof to);
    if (to.beginPreset == nullptr) return false;
    const UniversalPluginId plugin{"clap", pluginDescriptor().id};
    for (const Sound& sound : factorySounds()) {
        // The name is passed twice, as the title and as the load key. A false answer stops the
        // listing, which still counts as success.
        if (!to.beginPreset(receiver, sound.name.c_str(), sound.name.c_str())) break;
        if (to.addPluginId != nullptr) to.addPluginId(receiver, &plugin);
        if (to.setFlags != nullptr) to.setFlags(receiver, kPresetIsFactoryContent);
        if (to.addCreator != nullptr) to.addCreator(receiver, pluginDescriptor().vendor);
    }
    return true;
}

const void* providerGetExtension(const PresetProvider*, const char*) {
    return nullptr;
}

uint32_t factoryCount(const PresetDiscoveryFactory*) {
    return 1;
}

const PresetProviderDescriptor* factoryGetDescriptor(const PresetDiscoveryFactory*, uint32_t index) {
    return index == 0 ? &providerDescriptor() : nullptr;
}

const PresetProvider* factoryCreate(const PresetDiscoveryFactory*, const PresetIndexer* indexer,
                                    const char* providerId) {
    if (indexer == nullptr || providerId == nullptr || std::strcmp(providerId, kProviderId) != 0) return nullptr;
    Provider* provider = new (std::nothrow) Provider;
    if (provider == nullptr) return nullptr;
    // The second field is the way back that providerOf follows.
    provider->record = PresetProvider{
        &providerDescriptor(), provider, providerInit, providerDestroy, providerGetMetadata, providerGetExtension};
    provider->indexer = indexer;
    return &provider->record;
}

constexpr PresetDiscoveryFactory kFactory{factoryCount, factoryGetDescriptor, factoryCreate};

}  // namespace

const PresetDiscoveryFactory& presetDiscoveryFactory() {
    return kFactory;
}

}  // namespace mpc::clap

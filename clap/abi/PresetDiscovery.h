/*
 * Describes the tables through which a host learns of presets without creating a plug-in instance.
 * The host takes a provider from the factory, handing over its indexer, and calls init, in which
 * the provider declares its file types, locations and soundpacks. The host later calls getMetadata
 * for a location, and the provider answers through the receiver's callbacks. The opaque data
 * pointers lead each side from a table back to its own object.
 */
#pragma once
// The CLAP preset discovery factory: providers that an indexer (a host's
// preset browser) creates to learn where presets are and what each is.
// Written from the published ABI (version 1.2); layouts checked below for
// 32- and 64-bit targets.

#include <cstddef>
#include <cstdint>

#include "clap/abi/Entry.h"

namespace mpc::clap {

constexpr const char kPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
constexpr const char kPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";

constexpr uint32_t kPresetIsFactoryContent = 1u << 0;
constexpr uint32_t kPresetIsUserContent = 1u << 1;

using Timestamp = uint64_t;  // seconds since 1970; 0 unknown

struct UniversalPluginId {
    const char* abi;  // "clap"
    const char* id;
};

// The callbacks form a stream: beginPreset opens a preset, and the calls after it describe that
// one until the next beginPreset. A file with three presets thus gives three beginPreset calls,
// told apart by loadKey.
struct PresetMetadataReceiver {
    void* receiverData;
    void (*onError)(const PresetMetadataReceiver* receiver, int32_t osError, const char* message);
    bool (*beginPreset)(const PresetMetadataReceiver* receiver, const char* name, const char* loadKey);
    void (*addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
    void (*setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
    void (*setFlags)(const PresetMetadataReceiver* receiver, uint32_t flags);
    void (*addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
    void (*setDescription)(const PresetMetadataReceiver* receiver, const char* description);
    void (*setTimestamps)(const PresetMetadataReceiver* receiver, Timestamp created, Timestamp modified);
    void (*addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
    void (*addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key, const char* value);
};

struct PresetFiletype {
    const char* name;
    const char* description;
    const char* fileExtension;
};

struct PresetLocation {
    uint32_t flags;
    const char* name;
    // Test this before using location as a path, since the plug-in kind leaves location null.
    uint32_t kind;         // kPresetLocationFile or kPresetLocationPlugin
    const char* location;  // null for presets inside the plug-in
};

struct PresetSoundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

struct PresetIndexer {
    Version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexerData;
    bool (*declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
    bool (*declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
    bool (*declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
    const void* (*getExtension)(const PresetIndexer* indexer, const char* extensionId);
};

// Creation and init are separate steps: the provider makes its declarations to the indexer in
// init, and getMetadata comes after it.
struct PresetProvider {
    const PresetProviderDescriptor* desc;
    void* providerData;
    bool (*init)(const PresetProvider* provider);
    void (*destroy)(const PresetProvider* provider);
    bool (*getMetadata)(const PresetProvider* provider, uint32_t locationKind, const char* location,
                        const PresetMetadataReceiver* receiver);
    const void* (*getExtension)(const PresetProvider* provider, const char* extensionId);
};

struct PresetDiscoveryFactory {
    uint32_t (*count)(const PresetDiscoveryFactory* factory);
    const PresetProviderDescriptor* (*getDescriptor)(const PresetDiscoveryFactory* factory, uint32_t index);
    const PresetProvider* (*create)(const PresetDiscoveryFactory* factory, const PresetIndexer* indexer,
                                    const char* providerId);
};

namespace layout {
static_assert(sizeof(PresetMetadataReceiver) == 11 * kPointer, "PresetMetadataReceiver layout");
static_assert(sizeof(PresetLocation) == 4 * kPointer && offsetof(PresetLocation, kind) == 2 * kPointer,
              "PresetLocation layout");
// On 64-bit, flags is padded to 8 and six pointers reach 56. On 32-bit they end at 4 + 24 = 28,
// and the timestamp's 8-byte alignment moves it to 32.
static_assert(sizeof(PresetSoundpack) == (k64 ? 64 : 40) &&
                  offsetof(PresetSoundpack, releaseTimestamp) == (k64 ? 56 : 32),
              "PresetSoundpack layout");
// The version takes 12 bytes, padded to 16 on 64-bit; three pointers then give 16 + 24 = 40, or 12
// + 12 = 24.
static_assert(sizeof(PresetProviderDescriptor) == (k64 ? 40 : 24) &&
                  offsetof(PresetProviderDescriptor, id) == (k64 ? 16 : 12),
              "PresetProviderDescriptor layout");
// indexerData follows the version and four strings: 16 + 32 = 48, or 12 + 16 = 28. It and three
// callbacks precede getExtension, hence 48 + 32 = 80, or 28 + 16 = 44.
static_assert(sizeof(PresetIndexer) == (k64 ? 88 : 48) && offsetof(PresetIndexer, indexerData) == (k64 ? 48 : 28) &&
                  offsetof(PresetIndexer, getExtension) == (k64 ? 80 : 44),
              "PresetIndexer layout");
static_assert(sizeof(PresetProvider) == 6 * kPointer && sizeof(PresetDiscoveryFactory) == 3 * kPointer,
              "provider and factory tables");
}  // namespace layout

}  // namespace mpc::clap

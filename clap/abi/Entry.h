/*
 * Fixes the field order and sizes that the module and its host share in memory. By the CLAP
 * convention the host finds the entry record, calls its init, asks it for a factory by id, and has
 * the factory create a plug-in for a given host record. From then on the two sides talk through
 * their function tables, each passing the table's own address back as the first argument.
 * Reordering, adding or resizing a field breaks that agreement, and the checks at the end are
 * there to stop the build when it happens.
 */
#pragma once
// The CLAP core as its binary interface is: the version, the module's entry
// record, the plug-in factory and descriptor, the plug-in's and the host's
// function tables. Written from the published ABI (version 1.2); plain C
// records, their layouts checked below for 32- and 64-bit targets.

#include <cstddef>
#include <cstdint>

namespace mpc::clap {

struct Version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
constexpr Version kVersion{1, 2, 0};

// Lengths of the fixed text fields of the extensions' records.
constexpr size_t kNameSize = 256;
constexpr size_t kPathSize = 1024;

using Id = uint32_t;
// All bits set, so it cannot collide with ids that are small indexes; it marks an absent port pair
// or an empty knob slot.
constexpr Id kInvalidId = UINT32_MAX;

// Declared ahead because the tables below hold only pointers to them; Process is defined in
// Events.h, which itself includes this header.
struct Process;
struct HostRecord;

struct Descriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
};

// What process answers.
using ProcessStatus = int32_t;
// Zero is the error, so a zeroed answer does not read as success.
constexpr ProcessStatus kProcessError = 0;
constexpr ProcessStatus kProcessContinue = 1;
constexpr ProcessStatus kProcessContinueIfNotQuiet = 2;
constexpr ProcessStatus kProcessTail = 3;
constexpr ProcessStatus kProcessSleep = 4;

// The calls nest: init comes first, activate before startProcessing, stopProcessing before
// deactivate, and destroy last.
struct PluginRecord {
    const Descriptor* desc;
    // Belongs to the plug-in, which uses it to get from this record back to its own object.
    void* pluginData;
    bool (*init)(const PluginRecord* plugin);
    void (*destroy)(const PluginRecord* plugin);
    // maxFrames bounds the frame count of the process calls that follow, so buffers can be sized
    // here and not on the audio thread.
    bool (*activate)(const PluginRecord* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void (*deactivate)(const PluginRecord* plugin);
    bool (*startProcessing)(const PluginRecord* plugin);
    void (*stopProcessing)(const PluginRecord* plugin);
    void (*reset)(const PluginRecord* plugin);
    ProcessStatus (*process)(const PluginRecord* plugin, const Process* process);
    const void* (*getExtension)(const PluginRecord* plugin, const char* id);
    // The host's answer to requestCallback, on its main thread.
    void (*onMainThread)(const PluginRecord* plugin);
};

struct HostRecord {
    Version clapVersion;
    // Belongs to the host; the plug-in leaves it alone.
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension)(const HostRecord* host, const char* extensionId);
    void (*requestRestart)(const HostRecord* host);
    void (*requestProcess)(const HostRecord* host);
    void (*requestCallback)(const HostRecord* host);
};

constexpr const char kPluginFactoryId[] = "clap.plugin-factory";

struct PluginFactory {
    uint32_t (*getPluginCount)(const PluginFactory* factory);
    const Descriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
    // The host record is kept by the plug-in for its later calls, so it has to outlive the
    // plug-in.
    const PluginRecord* (*createPlugin)(const PluginFactory* factory, const HostRecord* host, const char* pluginId);
};

// The module's one export, a record named clap_entry.
struct Entry {
    Version clapVersion;
    // A false answer means the module is not usable, and no factory should be asked for.
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory)(const char* factoryId);
};

namespace layout {
constexpr bool k64 = sizeof(void*) == 8;
constexpr size_t kPointer = sizeof(void*);
static_assert(kPointer == 4 || kPointer == 8, "32- or 64-bit pointers");
static_assert(sizeof(Version) == 12, "Version layout");
// The 12-byte version is followed by nine pointers. With 64-bit pointers four bytes of padding put
// the first at 16, giving 16 + 72 = 88; with 32-bit ones there is none, giving 12 + 36 = 48.
static_assert(sizeof(Descriptor) == (k64 ? 88 : 48) && offsetof(Descriptor, id) == (k64 ? 16 : 12) &&
                  offsetof(Descriptor, features) == (k64 ? 80 : 44),
              "Descriptor layout");
// Two data pointers and ten functions; process comes after both data pointers and seven functions,
// hence slot 9.
static_assert(sizeof(PluginRecord) == 12 * kPointer && offsetof(PluginRecord, process) == 9 * kPointer &&
                  offsetof(PluginRecord, onMainThread) == 11 * kPointer,
              "PluginRecord layout");
static_assert(sizeof(HostRecord) == (k64 ? 88 : 48) && offsetof(HostRecord, hostData) == (k64 ? 16 : 12) &&
                  offsetof(HostRecord, getExtension) == (k64 ? 56 : 32) &&
                  offsetof(HostRecord, requestCallback) == (k64 ? 80 : 44),
              "HostRecord layout");
static_assert(sizeof(PluginFactory) == 3 * kPointer, "PluginFactory layout");
static_assert(sizeof(Entry) == (k64 ? 40 : 24) && offsetof(Entry, init) == (k64 ? 16 : 12) &&
                  offsetof(Entry, getFactory) == (k64 ? 32 : 20),
              "Entry layout");
}  // namespace layout

}  // namespace mpc::clap

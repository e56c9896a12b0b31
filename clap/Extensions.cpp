// The plug-in record's functions and the extensions' tables.

#include "clap/Extensions.h"

#include <cstddef>
#include <cstring>

#include "clap/Descriptor.h"
#include "clap/EditorGui.h"
#include "clap/Instance.h"
#include "clap/Ports.h"
#include "clap/RemoteControls.h"
#include "clap/abi/Extensions.h"

namespace mpc::clap {

namespace {

// Declared ahead because instanceOf compares against their addresses, while their own bodies call
// instanceOf.
bool pluginInit(const PluginRecord* plugin);
ProcessStatus pluginProcess(const PluginRecord* plugin, const Process* process);

// Only the fields that tell our records apart are read, as every block
// comes through here.
Instance* instanceOf(const PluginRecord* plugin) {
    // The fields are copied out by offset, so the pointer must lead to readable memory of the
    // record's layout. A null record has no instance.
    if (plugin == nullptr) return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(plugin);
    void* data = nullptr;
    decltype(PluginRecord::init) init = nullptr;
    decltype(PluginRecord::process) process = nullptr;
    std::memcpy(&data, bytes + offsetof(PluginRecord, pluginData), sizeof data);
    std::memcpy(&init, bytes + offsetof(PluginRecord, init), sizeof init);
    std::memcpy(&process, bytes + offsetof(PluginRecord, process), sizeof process);
    // Only pluginRecordFor pairs these two functions with an instance, so a match on both means
    // that the data pointer is an Instance. Anything else is treated as a foreign record.
    if (data == nullptr || init != pluginInit || process != pluginProcess) return nullptr;
    return static_cast<Instance*>(data);
}

// The pattern of the functions below: find the instance, give a neutral answer when there is none,
// otherwise let the instance do the work.
bool pluginInit(const PluginRecord* plugin) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && instance->init();
}

// Deletes the instance only when onMain holds; otherwise the call does nothing and the instance
// lives on. After a successful call the record must not be used again.
void pluginDestroy(const PluginRecord* plugin) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || !instance->onMain()) return;
    delete instance;
}

bool pluginActivate(const PluginRecord* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && instance->activate(sampleRate, minFrames, maxFrames);
}

void pluginDeactivate(const PluginRecord* plugin) {
    if (Instance* instance = instanceOf(plugin)) instance->deactivate();
}

bool pluginStartProcessing(const PluginRecord* plugin) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && instance->startProcessing();
}

void pluginStopProcessing(const PluginRecord* plugin) {
    if (Instance* instance = instanceOf(plugin)) instance->stopProcessing();
}

void pluginReset(const PluginRecord* plugin) {
    if (Instance* instance = instanceOf(plugin)) instance->reset();
}

// A foreign record yields an error status rather than silence reported as success. The process
// pointer is handed on unchecked, so checking it is left to the instance.
ProcessStatus pluginProcess(const PluginRecord* plugin, const Process* process) {
    Instance* instance = instanceOf(plugin);
    return instance == nullptr ? kProcessError : instance->process(process);
}

void pluginOnMainThread(const PluginRecord* plugin) {
    if (Instance* instance = instanceOf(plugin)) instance->onMainThread();
}

// audio-ports and note-ports
uint32_t audioPortCount(const PluginRecord* plugin, bool isInput) {
    Instance* instance = instanceOf(plugin);
    // The condition groups as (no instance or input) ? 0 : count, so the plug-in shows no audio
    // inputs.
    return instance == nullptr || isInput ? 0u : audioOutputPortCount(instance->plugin());
}

bool audioPortGet(const PluginRecord* plugin, uint32_t index, bool isInput, AudioPortInfo* info) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || isInput || info == nullptr) return false;
    // Filled locally and copied out only on success, so that a refused index leaves the host's
    // struct untouched.
    AudioPortInfo out;
    if (!audioOutputPort(instance->plugin(), index, out)) return false;
    std::memcpy(info, &out, sizeof out);
    return true;
}

uint32_t notePortCount(const PluginRecord* plugin, bool isInput) {
    // One note input and no note output; notePortGet accepts the same single port, index 0 on the
    // input side.
    return instanceOf(plugin) != nullptr && isInput ? 1u : 0u;
}

bool notePortGet(const PluginRecord* plugin, uint32_t index, bool isInput, NotePortInfo* info) {
    if (instanceOf(plugin) == nullptr || !isInput || index != 0 || info == nullptr) return false;
    NotePortInfo out{};
    out.id = 0;
    // The host may send notes as CLAP events or as MIDI, and is asked for CLAP events where it can
    // choose.
    out.supportedDialects = kNoteDialectClap | kNoteDialectMidi;
    out.preferredDialect = kNoteDialectClap;
    // Copies at most one byte less than the array holds; the struct starts zeroed, so the name is
    // always terminated.
    std::strncpy(out.name, "Notes", sizeof out.name - 1);
    std::memcpy(info, &out, sizeof out);
    return true;
}

// params
uint32_t paramsCount(const PluginRecord* plugin) {
    Instance* instance = instanceOf(plugin);
    return instance == nullptr ? 0u : instance->paramCount();
}

// Here and in the value calls below, the host's output pointer is checked before the instance
// writes through it. Whether the index or id exists is for the instance to decide.
bool paramsGetInfo(const PluginRecord* plugin, uint32_t index, ParamInfo* info) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && info != nullptr && instance->paramInfo(index, info);
}

bool paramsGetValue(const PluginRecord* plugin, Id id, double* value) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && value != nullptr && instance->paramValue(id, value);
}

// A capacity of 0 is refused, since not even the terminating null would fit.
bool paramsValueToText(const PluginRecord* plugin, Id id, double value, char* buffer, uint32_t capacity) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && buffer != nullptr && capacity > 0 &&
           instance->valueToText(id, value, buffer, capacity);
}

bool paramsTextToValue(const PluginRecord* plugin, Id id, const char* text, double* value) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && text != nullptr && value != nullptr && instance->textToValue(id, text, value);
}

// Both lists are passed on as they came, null included.
void paramsFlush(const PluginRecord* plugin, const InputEvents* in, const OutputEvents* out) {
    if (Instance* instance = instanceOf(plugin)) instance->flush(in, out);
}

// state
bool stateSave(const PluginRecord* plugin, const OutputStream* stream) {
    // A missing stream counts as a failed save, so the host does not take an empty state for a
    // good one.
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && stream != nullptr && instance->save(stream);
}

bool stateLoad(const PluginRecord* plugin, const InputStream* stream) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && stream != nullptr && instance->load(stream);
}

uint32_t latencyGet(const PluginRecord* plugin) {
    // With no instance the answer is 0 frames, the same as for a plug-in that adds no delay.
    Instance* instance = instanceOf(plugin);
    return instance == nullptr ? 0u : instance->latency();
}

uint32_t tailGet(const PluginRecord* plugin) {
    Instance* instance = instanceOf(plugin);
    return instance == nullptr ? 0u : instance->tail();
}

// remote-controls
uint32_t remoteControlsCount(const PluginRecord* plugin) {
    // The pages do not depend on the instance; it is looked up only to refuse a foreign record.
    return instanceOf(plugin) == nullptr ? 0u : remoteControlPageCount();
}

bool remoteControlsGet(const PluginRecord* plugin, uint32_t index, RemoteControlsPage* page) {
    Instance* instance = instanceOf(plugin);
    if (instance == nullptr || page == nullptr) return false;
    // Uses a local copy as audioPortGet does: the host's page changes only when the index is
    // valid.
    RemoteControlsPage out;
    if (!remoteControlPage(instance->plugin(), index, out)) return false;
    std::memcpy(page, &out, sizeof out);
    return true;
}

// The location and key go on without a null check, because in CLAP a preset held inside the
// plug-in has a null location.
bool presetLoadFromLocation(const PluginRecord* plugin, uint32_t kind, const char* location, const char* loadKey) {
    Instance* instance = instanceOf(plugin);
    return instance != nullptr && instance->loadPreset(kind, location, loadKey);
}

// These tables hold no instance data, so all instances share them, and being static they outlive
// every pointer given to a host. Entries are matched by position and must keep the order of the
// table's struct.
constexpr PluginAudioPorts kAudioPorts{audioPortCount, audioPortGet};
constexpr PluginNotePorts kNotePorts{notePortCount, notePortGet};
constexpr PluginParams kParams{paramsCount,       paramsGetInfo,     paramsGetValue,
                               paramsValueToText, paramsTextToValue, paramsFlush};
constexpr PluginState kState{stateSave, stateLoad};
constexpr PluginLatency kLatency{latencyGet};
constexpr PluginTail kTail{tailGet};
constexpr PluginRemoteControls kRemoteControls{remoteControlsCount, remoteControlsGet};
constexpr PluginPresetLoad kPresetLoad{presetLoadFromLocation};

struct Extension {
    const char* id;
    const void* table;
};

// Remote controls and preset loading are listed under two ids each, leading to the same table, so
// that a host asking by either id finds them. A new extension needs its line here to be found by
// pluginGetExtension.
constexpr Extension kExtensions[] = {
    {kExtAudioPorts, &kAudioPorts},
    {kExtNotePorts, &kNotePorts},
    {kExtParams, &kParams},
    {kExtState, &kState},
    {kExtLatency, &kLatency},
    {kExtTail, &kTail},
    {kExtRemoteControls, &kRemoteControls},
    {kExtRemoteControlsCompat, &kRemoteControls},
    {kExtPresetLoad, &kPresetLoad},
    {kExtPresetLoadCompat, &kPresetLoad},
};

// Compares ids by their text, as the host passes its own copy of the string. The constant tables
// are tried first.
const void* pluginGetExtension(const PluginRecord* plugin, const char* id) {
    if (instanceOf(plugin) == nullptr || id == nullptr) return nullptr;
    for (const Extension& extension : kExtensions) {
        if (std::strcmp(extension.id, id) == 0) return extension.table;
    }
    // The editor's tables depend on the instance, so they cannot stand in the constant list. The
    // lookup cannot give null here, as it was checked above; an id unknown there too ends as null.
    return guiExtension(*instanceOf(plugin), id);
}

}  // namespace

// The initialisers follow the field order of PluginRecord. pluginInit and pluginProcess must stay
// in their places, because instanceOf recognises the record by them; replacing either would make
// every call on the record fail.
PluginRecord pluginRecordFor(Instance* instance) {
    return PluginRecord{&pluginDescriptor(),
                        instance,
                        pluginInit,
                        pluginDestroy,
                        pluginActivate,
                        pluginDeactivate,
                        pluginStartProcessing,
                        pluginStopProcessing,
                        pluginReset,
                        pluginProcess,
                        pluginGetExtension,
                        pluginOnMainThread};
}

// Makes the lookup available outside this file's unnamed namespace, with the same null answer for
// foreign records.
Instance* instanceOfRecord(const PluginRecord* record) {
    return instanceOf(record);
}

}  // namespace mpc::clap

/*
 * Gives the ids and function tables by which host and plug-in find optional features in each
 * other. Either side passes an id to the other's getExtension and gets an untyped pointer, which
 * it casts to the table that belongs to that id; null means the feature is not there. Tables named
 * Plugin are filled in by the plug-in and called by the host, those named Host the other way
 * round. The info records are the caller's memory, which the plug-in fills in.
 */
#pragma once
// The CLAP extensions this plug-in offers or asks its host for: audio and
// note ports, parameters, state, latency, tail, remote controls, preset
// loading and the host's thread check. Each is a function table found by its
// id through get_extension; an older id that hosts still ask for is given
// beside the present one. Written from the published ABI (version 1.2);
// layouts checked below for 32- and 64-bit targets. The editor's extensions
// (gui, timer and file-descriptor support) have their ids here.

#include <cstddef>
#include <cstdint>

#include "clap/abi/Entry.h"
#include "clap/abi/Events.h"

namespace mpc::clap {

constexpr const char kExtAudioPorts[] = "clap.audio-ports";
constexpr const char kExtNotePorts[] = "clap.note-ports";
constexpr const char kExtParams[] = "clap.params";
constexpr const char kExtState[] = "clap.state";
constexpr const char kExtLatency[] = "clap.latency";
constexpr const char kExtTail[] = "clap.tail";
// The suffix is part of the id, so the whole string has to match.
constexpr const char kExtRemoteControls[] = "clap.remote-controls/2";
constexpr const char kExtRemoteControlsCompat[] = "clap.remote-controls.draft/2";
constexpr const char kExtPresetLoad[] = "clap.preset-load/2";
constexpr const char kExtPresetLoadCompat[] = "clap.preset-load.draft/2";
constexpr const char kExtThreadCheck[] = "clap.thread-check";
constexpr const char kExtGui[] = "clap.gui";
constexpr const char kExtTimerSupport[] = "clap.timer-support";
constexpr const char kExtPosixFdSupport[] = "clap.posix-fd-support";

// audio-ports
constexpr const char kPortMono[] = "mono";
constexpr const char kPortStereo[] = "stereo";
// By convention the main port is the one at index 0.
constexpr uint32_t kAudioPortIsMain = 1u << 0;

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    uint32_t flags;
    uint32_t channelCount;
    // Only the pointer is stored, so the text must outlive the call; the constants above last as
    // long as the module.
    const char* portType;
    // The id of an input port that may share this port's buffer; audioOutputPort sets kInvalidId,
    // as there is nothing to pair with.
    Id inPlacePair;
};

struct PluginAudioPorts {
    // Inputs and outputs are counted apart, and the index given to get runs within the chosen
    // direction.
    uint32_t (*count)(const PluginRecord* plugin, bool isInput);
    bool (*get)(const PluginRecord* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

// note-ports
constexpr uint32_t kNoteDialectClap = 1u << 0;
constexpr uint32_t kNoteDialectMidi = 1u << 1;
constexpr uint32_t kNoteDialectMidiMpe = 1u << 2;
constexpr uint32_t kNoteDialectMidi2 = 1u << 3;

struct NotePortInfo {
    Id id;
    // A mask of the dialect bits, while preferredDialect holds just one of them.
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[kNameSize];
};

struct PluginNotePorts {
    uint32_t (*count)(const PluginRecord* plugin, bool isInput);
    bool (*get)(const PluginRecord* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

// params
enum ParamInfoFlags : uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    // Bits 6 to 14 are the interface's per-note and modulation flags, which have no names here, so
    // the numbering jumps.
    kParamRequiresProcess = 1u << 15,
    // Goes together with kParamIsStepped: an enumerated value moves in whole steps.
    kParamIsEnum = 1u << 16,
};

struct ParamInfo {
    Id id;
    uint32_t flags;
    // Comes back in ParamValueEvent; the host only stores it.
    void* cookie;
    char name[kNameSize];
    // A path whose levels are divided by slashes; a plain section name makes one level.
    char module[kPathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams {
    uint32_t (*count)(const PluginRecord* plugin);
    // The only call here that takes a position in the list; the others take the id that this one
    // reports.
    bool (*getInfo)(const PluginRecord* plugin, uint32_t paramIndex, ParamInfo* info);
    bool (*getValue)(const PluginRecord* plugin, Id paramId, double* value);
    // The capacity counts the terminator as well.
    bool (*valueToText)(const PluginRecord* plugin, Id paramId, double value, char* buffer, uint32_t capacity);
    bool (*textToValue)(const PluginRecord* plugin, Id paramId, const char* text, double* value);
    // Carries parameter changes while no blocks are being processed, and never runs at the same
    // time as process.
    void (*flush)(const PluginRecord* plugin, const InputEvents* in, const OutputEvents* out);
};

// The lightest of the rescans: values moved but names, ranges and the list did not, which is why
// loading a state or a preset uses it.
constexpr uint32_t kParamRescanValues = 1u << 0;
constexpr uint32_t kParamRescanText = 1u << 1;
constexpr uint32_t kParamRescanInfo = 1u << 2;
// For changes to the list itself, allowed only while the plug-in is not active.
constexpr uint32_t kParamRescanAll = 1u << 3;

struct HostParams {
    void (*rescan)(const HostRecord* host, uint32_t flags);
    void (*clear)(const HostRecord* host, Id paramId, uint32_t flags);
    void (*requestFlush)(const HostRecord* host);
};

// state
struct PluginState {
    bool (*save)(const PluginRecord* plugin, const OutputStream* stream);
    bool (*load)(const PluginRecord* plugin, const InputStream* stream);
};

struct HostState {
    // Tells the host that the state differs from what it last saved.
    void (*markDirty)(const HostRecord* host);
};

// latency and tail
struct PluginLatency {
    uint32_t (*get)(const PluginRecord* plugin);
};
struct HostLatency {
    // A latency change takes effect on activation, so an active plug-in asks for a restart first.
    void (*changed)(const HostRecord* host);
};
struct PluginTail {
    uint32_t (*get)(const PluginRecord* plugin);  // INT32_MAX: endless
};

// remote-controls
constexpr int kRemoteControlsCount = 8;

struct RemoteControlsPage {
    char sectionName[kNameSize];
    Id pageId;
    char pageName[kNameSize];
    Id paramIds[kRemoteControlsCount];  // kInvalidId where the slot is empty
    bool isForPreset;
};

struct PluginRemoteControls {
    uint32_t (*count)(const PluginRecord* plugin);
    bool (*get)(const PluginRecord* plugin, uint32_t pageIndex, RemoteControlsPage* page);
};

// preset-load; the location kinds are those of preset discovery
constexpr uint32_t kPresetLocationFile = 0;
// The preset lives inside the plug-in: the location is null and the load key alone names it.
constexpr uint32_t kPresetLocationPlugin = 1;

struct PluginPresetLoad {
    bool (*fromLocation)(const PluginRecord* plugin, uint32_t locationKind, const char* location, const char* loadKey);
};

struct HostPresetLoad {
    // Instance::loadPreset calls either this or loaded, not both; it passes 0 as osError because
    // no system call failed.
    void (*onError)(const HostRecord* host, uint32_t locationKind, const char* location, const char* loadKey,
                    int32_t osError, const char* message);
    void (*loaded)(const HostRecord* host, uint32_t locationKind, const char* location, const char* loadKey);
};

// thread-check
struct HostThreadCheck {
    bool (*isMainThread)(const HostRecord* host);
    bool (*isAudioThread)(const HostRecord* host);
};

namespace layout {
// The name fills bytes 4 to 259. After channelCount, at 264, a 64-bit pointer has to move from 268
// to 272, and the end at 284 rounds up to 288.
static_assert(sizeof(AudioPortInfo) == (k64 ? 288 : 276) && offsetof(AudioPortInfo, name) == 4 &&
                  offsetof(AudioPortInfo, flags) == 260 && offsetof(AudioPortInfo, channelCount) == 264 &&
                  offsetof(AudioPortInfo, portType) == (k64 ? 272 : 268) &&
                  offsetof(AudioPortInfo, inPlacePair) == (k64 ? 280 : 272),
              "AudioPortInfo layout");
static_assert(sizeof(NotePortInfo) == 268 && offsetof(NotePortInfo, name) == 12, "NotePortInfo layout");
// Both targets reach 1320: the module text ends at 1296 with 64-bit pointers, and at 1292 with
// 32-bit ones, where four bytes of padding align the doubles.
static_assert(sizeof(ParamInfo) == 1320 && offsetof(ParamInfo, cookie) == 8 &&
                  offsetof(ParamInfo, name) == (k64 ? 16 : 12) && offsetof(ParamInfo, module) == (k64 ? 272 : 268) &&
                  offsetof(ParamInfo, minValue) == 1296 && offsetof(ParamInfo, defaultValue) == 1312,
              "ParamInfo layout");
static_assert(sizeof(PluginParams) == 6 * kPointer && sizeof(HostParams) == 3 * kPointer, "params tables");
// The eight ids take 516 to 547, the flag sits at 548, and the size rounds up to 552.
static_assert(sizeof(RemoteControlsPage) == 552 && offsetof(RemoteControlsPage, pageId) == 256 &&
                  offsetof(RemoteControlsPage, pageName) == 260 && offsetof(RemoteControlsPage, paramIds) == 516 &&
                  offsetof(RemoteControlsPage, isForPreset) == 548,
              "RemoteControlsPage layout");
static_assert(sizeof(HostPresetLoad) == 2 * kPointer && sizeof(HostThreadCheck) == 2 * kPointer, "host tables");
}  // namespace layout

}  // namespace mpc::clap

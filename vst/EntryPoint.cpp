// Creation of an instance and the record's parameter and block callbacks.

#include "vst/EntryPoint.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "vst/Dispatcher.h"
#include "vst/HostCalls.h"

namespace mpc {

namespace {

Plugin* pluginOf(EffectRecord* effect) {
    return effect == nullptr ? nullptr : static_cast<Plugin*>(effect->object);
}

int32_t countOf(size_t size) {
    constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(size < kMax ? size : kMax);
}

void automateHost(Plugin& plugin, int32_t index, float normalized) {
    notifyHostAutomate(plugin.hostCallback, plugin.effect, index, normalized);
}

void fillRecord(EffectRecord& record, Plugin& plugin) {
    record.magic = kEffectMagic;
    record.dispatcher = &dispatch;
    record.process = nullptr;
    record.setParameter = &setParameterCallback;
    record.getParameter = &getParameterCallback;
    record.numPrograms = plugin.programs.empty() ? 1 : countOf(plugin.programs.size());
    record.numParams = countOf(plugin.params.size());
    record.numInputs = plugin.numInputs;
    record.numOutputs = plugin.numOutputs;
    record.flags = effFlagsCanReplacing | effFlagsProgramChunks | (plugin.isInstrument ? effFlagsIsSynth : 0);
    record.initialDelay = plugin.latency;
    record.ioRatio = 1.0f;
    record.object = &plugin;
    record.user = nullptr;
    record.uniqueID = plugin.uniqueId;
    record.version = plugin.version;
    record.processReplacing = &processReplacingCallback;
    record.processDoubleReplacing = nullptr;
}

}  // namespace

void linkPlugin(Plugin& plugin, EffectRecord* record, HostCallback host) {
    plugin.effect = record;
    plugin.hostCallback = host;
    plugin.notifyHost = &automateHost;
}

EffectRecord* createEffect(HostCallback host, PluginFactory makePlugin) {
    Plugin* plugin = nullptr;
    void* memory = nullptr;
    try {
        if (host != nullptr && askHostVersion(host) == 0) return nullptr;
        plugin = makePlugin();
        if (plugin == nullptr) return nullptr;
        memory = std::calloc(1, sizeof(EffectRecord));
        if (memory == nullptr) {
            delete plugin;
            return nullptr;
        }
        EffectRecord* record = new (memory) EffectRecord();
        fillRecord(*record, *plugin);
        linkPlugin(*plugin, record, host);
        return record;
    } catch (...) {
        delete plugin;
        std::free(memory);
        return nullptr;
    }
}

void setParameterCallback(EffectRecord* effect, int32_t index, float value) {
    try {
        if (Plugin* plugin = pluginOf(effect)) plugin->setParameterNormalized(index, value);
    } catch (...) {
    }
}

float getParameterCallback(EffectRecord* effect, int32_t index) {
    try {
        if (Plugin* plugin = pluginOf(effect)) return plugin->getParameterNormalized(index);
    } catch (...) {
    }
    return 0.0f;
}

void processReplacingCallback(EffectRecord* effect, float** inputs, float** outputs, int32_t numFrames) {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || numFrames < 1) return;
    try {
        plugin->processBlock(inputs, outputs, numFrames);
    } catch (...) {
        // The host hears silence for the failed block, and its MIDI is not
        // replayed in the next one.
        plugin->clearOutputs(inputs, outputs, numFrames);
        plugin->numMidiIn = 0;
        plugin->numMidiOut = 0;
    }
}

}  // namespace mpc

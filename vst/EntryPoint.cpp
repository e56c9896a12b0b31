// Creation of an instance and the record's parameter callbacks (the block
// callback is beside the block it runs, in vst/BlockBridge.cpp).

#include "vst/EntryPoint.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "vst/Dispatcher.h"
#include "vst/HostCalls.h"
#include "vst/Instance.h"

namespace mpc {

namespace {

vst::Instance* instanceOf(EffectRecord* effect) {
    return effect == nullptr ? nullptr : static_cast<vst::Instance*>(effect->object);
}

int32_t countOf(size_t size) {
    // A size beyond the 32-bit range is held at its maximum instead of wrapping to a negative
    // count.
    constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(size < kMax ? size : kMax);
}

void fillRecord(EffectRecord& record, vst::Instance& instance) {
    const Plugin& plugin = instance.plugin();
    record.magic = kEffectMagic;
    record.dispatcher = &dispatch;
    record.process = nullptr;
    record.setParameter = &setParameterCallback;
    record.getParameter = &getParameterCallback;
    // A plug-in without programs still reports one, so the host never sees a count of zero.
    record.numPrograms = plugin.programs.empty() ? 1 : countOf(plugin.programs.size());
    record.numParams = countOf(plugin.params.size());
    record.numInputs = plugin.numInputs;
    record.numOutputs = plugin.numOutputs;
    record.flags = effFlagsCanReplacing | effFlagsProgramChunks | (plugin.isInstrument ? effFlagsIsSynth : 0);
    record.initialDelay = plugin.latency;
    record.ioRatio = 1.0f;
    // Every callback finds its instance through this field.
    record.object = &instance;
    record.user = nullptr;
    record.uniqueID = plugin.uniqueId;
    record.version = plugin.version;
    record.processReplacing = &processReplacingCallback;
    record.processDoubleReplacing = nullptr;
}

}  // namespace

Plugin* pluginOf(EffectRecord* effect) {
    vst::Instance* instance = instanceOf(effect);
    return instance == nullptr ? nullptr : &instance->plugin();
}

EffectRecord* createEffect(HostCallback host, PluginFactory makePlugin) {
    // Both are declared outside the try block so that the handler can release whatever had been
    // made when something threw.
    vst::Instance* instance = nullptr;
    void* memory = nullptr;
    try {
        // A null host is not asked and does not count as a refusal, so an instance can be made
        // without one.
        if (host != nullptr && askHostVersion(host) == 0) return nullptr;
        std::unique_ptr<Plugin> plugin(makePlugin());
        if (plugin == nullptr) return nullptr;
        // The instance owns the plug-in from here on, so deleting the instance is enough to
        // release both.
        instance = new vst::Instance(std::move(plugin));
        // Taken from calloc because effClose releases the record with free.
        memory = std::calloc(1, sizeof(EffectRecord));
        if (memory == nullptr) {
            delete instance;
            return nullptr;
        }
        EffectRecord* record = new (memory) EffectRecord();
        fillRecord(*record, *instance);
        // Linked last, once the record is filled, since the plug-in can notify the host with this
        // record from then on.
        instance->link(record, host);
        return record;
    } catch (...) {
        // Deleting or freeing a null pointer does nothing, so this serves a failure at any step.
        delete instance;
        std::free(memory);
        return nullptr;
    }
}

void setParameterCallback(EffectRecord* effect, int32_t index, float value) {
    try {
        // Goes through the instance, not straight to the plug-in, so that values set on the audio
        // thread are grouped into one change.
        if (vst::Instance* instance = instanceOf(effect)) instance->setParameter(index, value);
    } catch (...) {
    }
}

float getParameterCallback(EffectRecord* effect, int32_t index) {
    try {
        // Reading needs no grouping and asks the plug-in directly; a missing plug-in or an
        // exception gives 0.
        if (Plugin* plugin = pluginOf(effect)) return plugin->getParameterNormalized(index);
    } catch (...) {
    }
    return 0.0f;
}

}  // namespace mpc

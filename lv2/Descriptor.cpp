// The library's one export, lv2_descriptor, and the C callbacks of the
// descriptor and of the state interface. No exception leaves them.

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>

#include "lv2/EditorData.h"
#include "lv2/Instance.h"

#ifndef MPC_LV2_PLUGIN_URI
#error "the build names the plug-in's URI in MPC_LV2_PLUGIN_URI"
#endif

namespace mpc::lv2 {

namespace {

// The preprocessor joins the two literals into one URI. Instance maps it to the key that save
// stores under and restore looks up, so with another suffix a state saved earlier would come back
// as no property.
constexpr const char* kStateKeyUri = MPC_LV2_PLUGIN_URI "#state";

Instance* instanceOf(LV2_Handle handle) {
    return static_cast<Instance*>(handle);
}

// The host's feature array ends with a null pointer, not a count. Null is returned for a missing
// array as well as for a missing feature.
const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0) return static_cast<const LV2_URID_Map*>((*f)->data);
    }
    return nullptr;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) {
    const LV2_URID_Map* map = findMap(features);
    // Without urid:map there are no numbers for the atom types and the state key, which events and
    // state are compared by, so the host gets no instance.
    if (map == nullptr) return nullptr;
    try {
        std::unique_ptr<Plugin> plugin(createPlugin());
        if (!plugin) return nullptr;
        // The plug-in passes into the Instance, so a throw on the way still frees it. The host
        // then owns the handle until cleanup.
        return new Instance(std::move(plugin), sampleRate, *map, kStateKeyUri);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    instanceOf(handle)->connect(port, data);
}

// This marks the activation as pending and resets the transport; the plug-in's own activate is
// called in the next run, after the control ports are read.
void activate(LV2_Handle handle) {
    instanceOf(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames) {
    instanceOf(handle)->run(frames);
}

void deactivate(LV2_Handle handle) {
    instanceOf(handle)->plugin().deactivate();
}

void cleanup(LV2_Handle handle) {
    delete instanceOf(handle);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
    try {
        return instanceOf(handle)->save(store, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// After a successful restore, the next run leaves a parameter alone where its port's value agrees
// with the restored one.
LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                              const LV2_Feature* const*) {
    try {
        return instanceOf(handle)->restore(retrieve, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface kStateInterface = {saveState, restoreState};

void* editorData(LV2_Handle handle) {
    return instanceOf(handle)->plugin().editorData;
}

const EditorDataAccess kEditorDataAccess = {editorData};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
    // The UI builds this URI from the same two macros, so both binaries must be built with the
    // same plug-in URI.
    if (uri != nullptr && std::strcmp(uri, MPC_LV2_PLUGIN_URI MPC_LV2_EDITOR_DATA_SUFFIX) == 0) return &kEditorDataAccess;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {MPC_LV2_PLUGIN_URI, instantiate, connectPort,  activate, run,
                                    deactivate,         cleanup,     extensionData};

}  // namespace

}  // namespace mpc::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &mpc::lv2::kDescriptor : nullptr;
}

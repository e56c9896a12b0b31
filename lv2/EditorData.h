#pragma once
// How a UI in the host's process reaches the plug-in's editorData (for
// TUNDRIX, its meters): with the instance-access and data-access features
// it asks the plug-in's extension_data for this URI and passes the handle.

#include <lv2/core/lv2.h>

namespace mpc::lv2 {

#define MPC_LV2_EDITOR_DATA_SUFFIX "#editor-data"

struct EditorDataAccess {
    void* (*editorData)(LV2_Handle instance);
};

}  // namespace mpc::lv2

// The LV2 bundle's UI binary and its one export, lv2ui_descriptor: the
// editor embedded in the host's X window (ui:parent), driven by the host's
// idle calls, with the control ports as the values. Control input k is
// parameter k; edits are written to the ports in plain units.

#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Plugin.h"
#include "editor/EditorWindow.h"
#include "editor/Layout.h"
#include "lv2/EditorData.h"

#ifndef MPC_LV2_PLUGIN_URI
#error "the build names the plug-in's URI in MPC_LV2_PLUGIN_URI"
#endif

namespace mpc::lv2 {

namespace {

constexpr const char* kUiUri = MPC_LV2_PLUGIN_URI "#ui";

// The state behind one open editor. Its address is the context of the editor's callbacks and the
// handle the host holds, so it stays on the heap and is never moved.
struct Ui {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    std::unique_ptr<Plugin> model;  // the parameters' ranges
    // One value per parameter, filled once in instantiate. Its size is also the bound that tells
    // parameter ports from the others.
    std::vector<float> normalized;
    // Counts values that arrive from the host and differ from the stored ones. The editor's own
    // edits do not raise it.
    uint32_t changes = 0;
    // Declared last and so destroyed first, while the model and the values its callbacks read
    // still exist.
    std::unique_ptr<tundrix::editor::EditorWindow> window;
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    if (features == nullptr) return nullptr;
    for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

// Parameters take the lowest port numbers, so with 10 parameters port 9 is one and port 10 is not.
bool isParameter(const Ui& ui, uint32_t port) {
    return port < ui.normalized.size();
}

float value(void* context, int32_t index) {
    return static_cast<Ui*>(context)->normalized[static_cast<size_t>(index)];
}

uint32_t changeCount(void* context) {
    return static_cast<Ui*>(context)->changes;
}

// Touch is optional: a host without the feature still gets the values, but is not told when a
// control is grabbed or let go.
void touch(Ui& ui, int32_t index, bool grabbed) {
    if (ui.touch != nullptr) ui.touch->touch(ui.touch->handle, static_cast<uint32_t>(index), grabbed);
}

void beginEdit(void* context, int32_t index) {
    touch(*static_cast<Ui*>(context), index, true);
}

// The value is stored before it is written, so value() returns it at once. If the host echoes the
// port and it converts back to the same number, portEvent drops it and the change count stays.
void performEdit(void* context, int32_t index, float normalized) {
    Ui& ui = *static_cast<Ui*>(context);
    ui.normalized[static_cast<size_t>(index)] = normalized;
    const float plain = ui.model->params[static_cast<size_t>(index)].toPlain(normalized);
    // Format 0 is LV2's plain float control value, which is why the size must be that of one
    // float.
    ui.write(ui.controller, static_cast<uint32_t>(index), sizeof plain, 0, &plain);
}

void endEdit(void* context, int32_t index) {
    touch(*static_cast<Ui*>(context), index, false);
}

// The meters, when the host lets the UI reach the instance.
void* meters(const LV2_Feature* const* features) {
    // The cast takes off the const that feature() put on the host's pointer.
    const auto instance = static_cast<LV2_Handle>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    const auto* data = static_cast<const LV2_Extension_Data_Feature*>(feature(features, LV2_DATA_ACCESS_URI));
    if (instance == nullptr || data == nullptr || data->data_access == nullptr) return nullptr;
    // This asks the running plug-in, not the UI's own model, which never plays and so has nothing
    // to show.
    const auto* access =
        static_cast<const EditorDataAccess*>(data->data_access(MPC_LV2_PLUGIN_URI MPC_LV2_EDITOR_DATA_SUFFIX));
    return access != nullptr ? access->editorData(instance) : nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const void* parent = feature(features, LV2_UI__parent);
    // Port numbers have meaning only for this plug-in, and the editor can neither embed without a
    // parent nor send edits without a write function.
    if (write == nullptr || parent == nullptr || pluginUri == nullptr ||
        std::strcmp(pluginUri, MPC_LV2_PLUGIN_URI) != 0) {
        return nullptr;
    }
    try {
        auto ui = std::make_unique<Ui>();
        ui->write = write;
        ui->controller = controller;
        ui->touch = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
        ui->model.reset(createPlugin());
        for (int32_t i = 0; i < ui->model->numParameters(); ++i) {
            // A fresh model's values stand in until the host reports its ports through portEvent.
            ui->normalized.push_back(ui->model->getParameterNormalized(i));
        }
        // The context is the bare pointer, which stays valid when ownership is released below. The
        // values are in place before the window opens, so a callback finds each parameter's index
        // in range.
        const TundrixEditorHost host{ui.get(), value, changeCount, beginEdit, performEdit, endEdit, meters(features)};
        // The parent feature's data is the X window's number itself carried in a pointer, so it is
        // converted and never dereferenced.
        ui->window = tundrix::editor::EditorWindow::open(host, reinterpret_cast<uintptr_t>(parent));
        if (!ui->window) return nullptr;
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window->window()));
        const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
        if (resize != nullptr) resize->ui_resize(resize->handle, tundrix::editor::kWidth, tundrix::editor::kHeight);
        // Up to here a failure or a throw frees the Ui and its window; from here the host owns it
        // until cleanup.
        return ui.release();
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<Ui*>(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    Ui& ui = *static_cast<Ui*>(handle);
    // Only float values of parameter ports pass. Other ports, such as the latency output, have no
    // entry in the values.
    if (format != 0 || size != sizeof(float) || !isParameter(ui, port) || buffer == nullptr) return;
    float plain;
    std::memcpy(&plain, buffer, sizeof plain);
    const float normalized = clampUnit(ui.model->params[port].toNormalized(plain));
    // The comparison is made on the normalized value, so a port reported twice at the same setting
    // counts as one change.
    if (normalized == ui.normalized[port]) return;
    ui.normalized[port] = normalized;
    ++ui.changes;
}

int idle(LV2UI_Handle handle) {
    try {
        static_cast<Ui*>(handle)->window->idle();
    } catch (...) {
    }
    // Zero tells the host that the UI is still open and to keep calling, even after an idle that
    // threw.
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

// A host finds the idle callback only through this lookup, and the window is driven from there.
const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

}  // namespace mpc::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &mpc::lv2::kDescriptor : nullptr;
}

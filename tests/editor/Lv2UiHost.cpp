/*
 * Loads the built LV2 plug-in and its UI from their shared libraries and plays the host between
 * them. Lv2Plugin connects the ports to memory it owns and runs the audio in blocks; Lv2Ui is
 * built on a living Lv2Plugin and keeps a reference to it, so the plug-in has to outlive the UI.
 * The plug-in's controls array is what the two share: an edit in the UI arrives in write(), which
 * records it and stores it there, while portEvent() stores a value there and tells the UI.
 */
#include "tests/editor/Lv2UiHost.h"

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>

#include <cstring>
#include <stdexcept>

namespace editortest {

namespace {

// Ports 0 to 31 are the controls, 32 is the latency, 33 to 36 are the four outputs and 37 takes
// the events.
constexpr uint32_t kLatencyPort = 32;
constexpr uint32_t kFirstOutput = 33;
constexpr uint32_t kEventPort = 37;
constexpr double kSampleRate = 48000.0;
constexpr uint32_t kMaxFrames = 4096;

void* openLibrary(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message to throw, instead of at some
    // later call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
    // afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    return library;
}

}  // namespace

// An id is the URI's place in the list plus one, because LV2 reserves 0 for no id. The first URI
// gets 1, a second one 2, and asking for the first again gives 1 once more.
LV2_URID Lv2Plugin::map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& self = *static_cast<Lv2Plugin*>(handle);
    for (size_t k = 0; k < self.uris.size(); ++k) {
        if (self.uris[k] == uri) return static_cast<LV2_URID>(k + 1);
    }
    self.uris.emplace_back(uri);
    return static_cast<LV2_URID>(self.uris.size());
}

Lv2Plugin::Lv2Plugin(const std::string& bundle) {
    // The names are joined without a separator, so the bundle path has to end in a slash.
    library = openLibrary(bundle + "TUNDRIX-lv2.so");
    const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    descriptor = entry(0);
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    instance = descriptor->instantiate(descriptor, kSampleRate, bundle.c_str(), features);
    if (instance == nullptr) throw std::runtime_error("the plug-in would not instantiate");
    for (uint32_t k = 0; k < kControls; ++k) descriptor->connect_port(instance, k, &controls[k]);
    descriptor->connect_port(instance, kLatencyPort, &latency);
    for (int c = 0; c < 4; ++c) {
        // The buffers get their full size once, before their addresses are handed over. Resizing
        // one later could move it and leave the plug-in writing to freed memory.
        outputs[c].resize(kMaxFrames);
        descriptor->connect_port(instance, kFirstOutput + static_cast<uint32_t>(c), outputs[c].data());
    }
    descriptor->connect_port(instance, kEventPort, sequence);
    descriptor->activate(instance);
}

Lv2Plugin::~Lv2Plugin() {
    // The library is closed last, since deactivate and cleanup are code inside it.
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    dlclose(library);
}

void Lv2Plugin::run(uint32_t frames) {
    auto* events = reinterpret_cast<LV2_Atom_Sequence*>(sequence);
    // A size that covers the body's header alone says that the sequence holds no events.
    events->atom.size = sizeof(LV2_Atom_Sequence_Body);
    events->atom.type = map(this, LV2_ATOM__Sequence);
    events->body.unit = 0;
    events->body.pad = 0;
    for (uint32_t done = 0; done < frames;) {
        // For 10000 frames the blocks are 4096, 4096 and 1808. Each block writes from the start of
        // the same buffers, so output() then begins with the 1808 frames of the last block.
        const uint32_t count = std::min(kMaxFrames, frames - done);
        descriptor->run(instance, count);
        done += count;
    }
}

Lv2Ui::Lv2Ui(const std::string& bundle, Lv2Plugin& plugin, unsigned long parent, bool instanceAccess) : plugin(plugin) {
    library = openLibrary(bundle + "TUNDRIX-lv2-ui.so");
    const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    descriptor = entry(0);
    idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    dataAccess.data_access = plugin.descriptor->extension_data;
    // As with the VST 3 view, the window id itself is the pointer's value. These feature records
    // and lists last only as long as the constructor, whereas dataAccess is a member and stays.
    LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, plugin.handle()};
    LV2_Feature dataFeature{LV2_DATA_ACCESS_URI, &dataAccess};
    LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* withAccess[] = {&parentFeature, &idleFeature, &instanceFeature, &dataFeature, nullptr};
    const LV2_Feature* without[] = {&parentFeature, &idleFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    // A UI that refuses leaves ui null, which open() reports; unlike the plug-in's constructor,
    // this one does not throw.
    ui = descriptor->instantiate(descriptor, plugin.descriptor->URI, bundle.c_str(), write, this, &widget,
                                 instanceAccess ? withAccess : without);
    window = reinterpret_cast<uintptr_t>(widget);
}

Lv2Ui::~Lv2Ui() {
    close();
    dlclose(library);
}

// Clearing the handle makes a second call harmless, so a test may close the UI early and the
// destructor can still call this.
void Lv2Ui::close() {
    if (ui != nullptr) descriptor->cleanup(ui);
    ui = nullptr;
}

void Lv2Ui::write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    auto& self = *static_cast<Lv2Ui*>(const_cast<void*>(controller));
    // Protocol 0 is LV2's plain float for a control port; anything else is dropped without a
    // record.
    if (protocol != 0 || size != sizeof(float)) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    self.writes.push_back({port, value});
    // As a host does: the port takes the value.
    if (port < Lv2Plugin::kControls) self.plugin.controls[port] = value;
}

void Lv2Ui::sendAll() {
    // Reads each value from the array and sends it through portEvent(), which stores the same
    // value back, so the plug-in's state does not change.
    for (uint32_t k = 0; k < Lv2Plugin::kControls; ++k) portEvent(k, plugin.controls[k]);
}

void Lv2Ui::portEvent(uint32_t port, float value) {
    // A port past the controls, such as the latency at 32, has no place in the array and is only
    // passed on to the UI.
    if (port < Lv2Plugin::kControls) plugin.controls[port] = value;
    descriptor->port_event(ui, port, sizeof value, 0, &value);
}

void Lv2Ui::idle(int times) {
    for (int k = 0; k < times; ++k) idleInterface->idle(ui);
}

}  // namespace editortest

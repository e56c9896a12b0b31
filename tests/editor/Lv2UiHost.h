#pragma once
// An LV2 host of the built bundle for the editor tests, by dlopen alone (no
// lilv, so that it runs in every build): the plug-in with every port
// connected, and its UI embedded in a window of the host's, given
// instance-access and data-access, driven through its idle interface.

#include <lv2/core/lv2.h>
#include <lv2/data-access/data-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

namespace editortest {

struct PortWrite {
    uint32_t port;
    float value;
};

class Lv2Plugin {
public:
    explicit Lv2Plugin(const std::string& bundle);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    static constexpr uint32_t kControls = 32;
    float controls[kControls] = {};
    void run(uint32_t frames);
    const std::vector<float>& output(int channel) const { return outputs[channel]; }
    LV2_Handle handle() const { return instance; }
    const LV2_Descriptor* descriptor = nullptr;

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri);
    void* library = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<std::string> uris;
    LV2_URID_Map mapData{this, map};
    LV2_Feature mapFeature{LV2_URID__map, &mapData};
    float latency = 0.0f;
    std::vector<float> outputs[4];
    uint64_t sequence[4] = {};
};

class Lv2Ui {
public:
    // With instanceAccess false the UI gets neither the instance nor its data.
    Lv2Ui(const std::string& bundle, Lv2Plugin& plugin, unsigned long parent, bool instanceAccess = true);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    bool open() const { return ui != nullptr; }
    unsigned long widget() const { return window; }
    // Every control port's value, as a host tells a new UI.
    void sendAll();
    void portEvent(uint32_t port, float value);
    void idle(int times = 1);
    void close();
    std::vector<PortWrite> writes;

private:
    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    Lv2Plugin& plugin;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    unsigned long window = 0;
    LV2_Extension_Data_Feature dataAccess{};
};

}  // namespace editortest

// The library's one export. (The adapter fills in the effect record.)

#include "core/Plugin.h"

extern "C" __attribute__((visibility("default"))) mpc::EffectRecord* VSTPluginMain(mpc::HostCallback) {
    return nullptr;
}

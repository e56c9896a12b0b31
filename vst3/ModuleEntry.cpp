// The module's three exports.

#include "vst3/Factory.h"

extern "C" {

__attribute__((visibility("default"))) mpc::vst3::IPluginFactory* GetPluginFactory() {
    mpc::vst3::IPluginFactory3& factory = mpc::vst3::moduleFactory();
    // The host releases the factory it gets, so each call hands out a reference of its own to
    // balance that.
    factory.addRef();
    return &factory;
}

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
    return true;
}
}

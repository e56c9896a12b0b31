// The module's one export: the adapter's creation with the plug-in this
// module is built with.

#include "core/Plugin.h"
#include "vst/EntryPoint.h"

extern "C" __attribute__((visibility("default"))) mpc::EffectRecord* VSTPluginMain(mpc::HostCallback host) {
    return mpc::createEffect(host, &mpc::createPlugin);
}

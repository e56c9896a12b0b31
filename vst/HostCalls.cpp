// The plug-in's calls into its host.

#include "vst/HostCalls.h"

namespace mpc {

intptr_t askHostVersion(HostCallback host) {
    if (host == nullptr) return 0;
    // The effect argument is null because createEffect asks this before any record exists.
    return host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
}

void sendHostEvents(HostCallback host, EffectRecord* effect, VstEvents* events) {
    if (host == nullptr || effect == nullptr) return;
    host(effect, audioMasterProcessEvents, 0, 0, events, 0.0f);
}

void notifyHostAutomate(HostCallback host, EffectRecord* effect, int32_t index, float normalized) {
    if (host == nullptr || effect == nullptr) return;
    host(effect, audioMasterAutomate, index, 0, nullptr, normalized);
}

void automateHost(void* link, int32_t index, float normalized) {
    // The context must be the HostLink that linkNotices stored; it is dereferenced unchecked.
    const HostLink& host = *static_cast<const HostLink*>(link);
    notifyHostAutomate(host.callback, host.effect, index, normalized);
}

void linkNotices(Plugin& plugin, HostLink& link) {
    plugin.notifyHost = &automateHost;
    // Only the address is kept, so link must outlive the plug-in's notices. Instance passes its
    // own member, which is destroyed after the plug-in.
    plugin.noticeContext = &link;
}

}  // namespace mpc

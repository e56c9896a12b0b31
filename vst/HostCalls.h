#pragma once
// The four requests the plug-in makes of its host. Each one goes out only
// when there is a host to ask; callers fall back to their defaults otherwise.

#include <cstdint>

#include "core/Plugin.h"
#include "vst/abi/VstRecords.h"

namespace mpc {

// What the plug-in needs to call its host: the callback, and its own record,
// which every call but the version request names.
struct HostLink {
    EffectRecord* effect = nullptr;
    HostCallback callback = nullptr;
};

// What the time request asks for: position, tempo, bar, loop and signature.
constexpr intptr_t kTimeRequestFlags =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;

// The host's version answer; 0 means it refuses the instance.
intptr_t askHostVersion(HostCallback host);

// The host's time answer, a VstTimeInfo to be read through memcpy; null
// when there is no host link or the host gave no answer. Asked in every
// block, so inline.
inline const unsigned char* askHostTime(HostCallback host, EffectRecord* effect) {
    if (host == nullptr || effect == nullptr) return nullptr;
    const intptr_t answer = host(effect, audioMasterGetTime, 0, kTimeRequestFlags, nullptr, 0.0f);
    return reinterpret_cast<const unsigned char*>(answer);
}

void sendHostEvents(HostCallback host, EffectRecord* effect, VstEvents* events);

void notifyHostAutomate(HostCallback host, EffectRecord* effect, int32_t index, float normalized);

// A HostNotice for the framework, its context a HostLink.
void automateHost(void* link, int32_t index, float normalized);

// Sends the plug-in's own parameter changes through link.
void linkNotices(Plugin& plugin, HostLink& link);

}  // namespace mpc

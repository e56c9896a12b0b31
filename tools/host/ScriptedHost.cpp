/*
 * Answers a plug-in's callbacks from scripted state and logs them. The callback is static and gets
 * no host object, so it finds one through activeHost, which the constructor sets and the
 * destructor clears. That pointer has no lock, so a host must not be created or destroyed while
 * another thread may be in the callback.
 */
#include "tools/host/ScriptedHost.h"

#include <algorithm>

namespace host {

namespace {
ScriptedHost* activeHost = nullptr;
}

ScriptedHost::ScriptedHost() {
    activeHost = this;
}

ScriptedHost::~ScriptedHost() {
    // A newer host may have taken over, and destroying the older one must leave it active.
    // Destroying the newer one does not bring the older one back.
    if (activeHost == this) activeHost = nullptr;
}

intptr_t ScriptedHost::callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float option) {
    ScriptedHost* self = activeHost;
    if (self == nullptr) return 0;
    if (self->recordsRequests) self->requests.push_back({effect, opcode, index, value, ptr, option});
    switch (opcode) {
        case mpc::audioMasterVersion:
            return self->versionAnswer;
        case mpc::audioMasterGetTime:
            // The plug-in gets the address of timeInfo itself, so a later setTransport changes
            // what that pointer shows.
            return self->answersTime ? reinterpret_cast<intptr_t>(&self->timeInfo) : 0;
        default:
            return 0;
    }
}

int ScriptedHost::count(int32_t opcode) const {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [opcode](const HostRequest& r) { return r.opcode == opcode; }));
}

void ScriptedHost::setTransport(bool playing, double tempo, double ppqPosition, double samplePosition,
                                double sampleRate) {
    answersTime = true;
    // Clearing first keeps fields and flags of an earlier transport from lingering.
    timeInfo = {};
    timeInfo.samplePos = samplePosition;
    timeInfo.sampleRate = sampleRate;
    timeInfo.ppqPos = ppqPosition;
    timeInfo.tempo = tempo;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = mpc::kVstTempoValid | mpc::kVstPpqPosValid | mpc::kVstTimeSigValid;
    if (playing) timeInfo.flags |= mpc::kVstTransportPlaying;
}

}  // namespace host

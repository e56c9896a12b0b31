#pragma once
// The host side of the callback: scriptable answers (version, time info) and
// a record of every request the plug-in makes. One ScriptedHost is active at
// a time; the callback answers 0 to everything while none is.

#include <cstdint>
#include <vector>

#include "vst/abi/VstRecords.h"

namespace host {

using mpc::EffectRecord;

struct HostRequest {
    EffectRecord* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float option;
};

class ScriptedHost {
public:
    ScriptedHost();
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    static intptr_t callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float option);
    int count(int32_t opcode) const;
    // The time answer for a block: the transport at the block's first frame.
    void setTransport(bool playing, double tempo, double ppqPosition, double samplePosition, double sampleRate);

    intptr_t versionAnswer = mpc::kVstVersion;
    bool answersTime = false;
    // A long render turns this off so that memory stays flat.
    bool recordsRequests = true;
    mpc::VstTimeInfo timeInfo = {};
    std::vector<HostRequest> requests;
};

}  // namespace host

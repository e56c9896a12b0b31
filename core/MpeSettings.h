#pragma once
// MPE configuration: the working form and the record exchanged with hosts of
// the mpc family through the 'MPEs' request.

#include <cstdint>

namespace mpc {

struct MpeSettings {
    bool enabled = false;
    bool upperZone = false;
    int32_t memberChannels = 15;
    int32_t pitchBendRange = 48;
};

// Host-allocated, in the platform's byte order. Channels count from 0.
struct MpeSettingsRecord {
    int32_t size;
    int32_t version;
    int32_t enabled;
    int32_t upperZone;
    int32_t firstMemberChannel;
    int32_t lastMemberChannel;
    int32_t pitchBendRange;
    uint8_t reserved[36];
};
static_assert(sizeof(MpeSettingsRecord) == 64, "MpeSettingsRecord is 64 bytes");

}  // namespace mpc

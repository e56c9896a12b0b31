#pragma once
// The plug-in's version number as LV2's minor and micro version.
//
// Version V (1001 for TUNDRIX) gives minor = 2 × (V / 100) and micro =
// 2 × (V % 100): 1001 is 20.2. LV2 hosts and the pedalboard and synth-box
// platforms read a minor version of 0, or an odd minor or micro version, as a
// development build; doubling keeps every release even, and a later version
// number always gives a later pair. A build between two releases may take the
// odd micro version just above the last release's.

#include <cstdint>

namespace mpc::lv2 {

struct Lv2Version {
    uint32_t minor;
    uint32_t micro;
};

constexpr Lv2Version lv2VersionOf(int32_t version) {
    const uint32_t v = version < 0 ? 0u : static_cast<uint32_t>(version);
    return {2u * (v / 100u), 2u * (v % 100u)};
}

}  // namespace mpc::lv2

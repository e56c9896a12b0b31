#pragma once
// The order of the plug-in's LV2 ports, shared by the description writer and
// the run callback so that the two cannot disagree. Control input k is
// parameter k, so hosts that number control ports in port order see the
// parameter indices; the latency output comes right after them.

#include <cstdint>

namespace mpc::lv2 {

struct PortLayout {
    uint32_t numParams;
    uint32_t numOutputs;
    uint32_t numInputs;

    uint32_t latency() const { return numParams; }
    uint32_t firstOutput() const { return numParams + 1; }
    uint32_t firstInput() const { return firstOutput() + numOutputs; }
    uint32_t events() const { return firstInput() + numInputs; }
    uint32_t count() const { return events() + 1; }
};

}  // namespace mpc::lv2

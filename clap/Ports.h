#pragma once
// The audio output ports: no inputs; port 0 "Main" (channels 1/2, the main
// port) and port 1 "Key" (channels 3/4), both stereo, rendered whether the
// host connects them or not.

#include <cstdint>

#include "clap/abi/Extensions.h"

namespace mpc::clap {

uint32_t audioOutputPortCount();
bool audioOutputPort(uint32_t index, AudioPortInfo& info);

}  // namespace mpc::clap

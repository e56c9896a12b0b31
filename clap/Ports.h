#pragma once
// The audio output ports: no inputs; one port for each of the plug-in's
// output buses (port 0 "Main" on channels 1/2, the main port, and port 1
// "Key" on channels 3/4, both stereo), rendered whether the host connects
// them or not.

#include <cstdint>

#include "clap/abi/Extensions.h"
#include "core/Plugin.h"

namespace mpc::clap {

uint32_t audioOutputPortCount(const Plugin& plugin);
bool audioOutputPort(const Plugin& plugin, uint32_t index, AudioPortInfo& info);

}  // namespace mpc::clap

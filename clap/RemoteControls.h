#pragma once
// The pages a hardware controller maps its eight knobs to, by parameter id;
// a parameter's module path in the host's lists is the section of its page.

#include <cstdint>
#include <string>

#include "clap/abi/Extensions.h"
#include "core/Plugin.h"

namespace mpc::clap {

uint32_t remoteControlPageCount();
bool remoteControlPage(const Plugin& plugin, uint32_t index, RemoteControlsPage& page);
// The section that holds the parameter, or empty.
const char* moduleOf(const Parameter& parameter);

}  // namespace mpc::clap

#pragma once
// The plug-in's descriptor, from its own identity: made once, and kept for
// the module's life as the format asks.

#include "clap/abi/Entry.h"

namespace mpc::clap {

const Descriptor& pluginDescriptor();

}  // namespace mpc::clap

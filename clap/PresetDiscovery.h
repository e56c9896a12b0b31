#pragma once
// The preset discovery factory: one provider, which declares the factory
// sounds as presets inside the plug-in, each loaded by its name.

#include "clap/abi/PresetDiscovery.h"

namespace mpc::clap {

const PresetDiscoveryFactory& presetDiscoveryFactory();

}  // namespace mpc::clap

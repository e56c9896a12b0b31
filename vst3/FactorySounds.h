#pragma once
// The factory sounds a VST 3 host lists as the program list: the one sound
// list the other formats' presets are written from, built into the module.

#include <vector>

#include "core/Plugin.h"

namespace mpc::vst3 {

// The sound list's bytes, ending with a zero byte; written by the build.
extern const unsigned char kFactorySoundsText[];

// The plug-in's own programs, or the factory sounds where it declares none.
std::vector<Program> factorySounds(const Plugin& plugin);

}  // namespace mpc::vst3

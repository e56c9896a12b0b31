#pragma once
// The factory sounds inside the module, from the sounds' list the build
// gives it: each loads as its preset file does, from the defaults.

#include <vector>

#include "core/Plugin.h"
#include "core/SoundList.h"

namespace mpc::clap {

// Parsed once; empty if the list the module carries does not parse.
const std::vector<Sound>& factorySounds();
// The sound of that name, or null.
const Sound* findFactorySound(const char* name);
// Every parameter to its default, then the sound's values as a host types
// them; false, with some values set, if the plug-in does not take one.
bool applySound(Plugin& plugin, const Sound& sound);

// The list's text, written into the build by CMake.
extern const char* const kFactorySoundsText;

}  // namespace mpc::clap

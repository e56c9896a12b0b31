#pragma once
// A parameter's value as text and back, for a value the host names rather
// than the one the cell holds.

#include <cstdint>
#include <string>

#include "core/Plugin.h"

namespace mpc::vst3 {

// The text the plug-in shows for plain value of parameter index.
std::string textOfValue(Plugin& plugin, int32_t index, float plain);

// The plain value a host's text names: On/Off for switches, a choice's name,
// or a number in the parameter's unit as C writes it. False when the text
// names none.
bool plainOfText(const Parameter& parameter, const std::string& text, float& plain);

}  // namespace mpc::vst3

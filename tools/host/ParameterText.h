#pragma once
// Setting a parameter from a value in its own words, as a host types it,
// through effString2Parameter, and checking that the plug-in took it.

#include <string>

#include "tools/host/Descriptor.h"
#include "tools/host/Instance.h"

namespace host {

// Empty when the value was taken; otherwise one line that names the
// parameter and says what it takes.
std::string setParameterText(Instance& instance, const ParameterInfo& parameter, const std::string& text);

// What a parameter takes: "-40 to 6 dB", "On or Off", "one of A, B, C".
std::string acceptedValues(const ParameterInfo& parameter);

}  // namespace host

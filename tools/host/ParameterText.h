#pragma once
// Setting a parameter from a value as a person types it: read by the value
// rule's person reading against the parameter the plug-in describes, sent as
// a host does through effString2Parameter, and checked that the plug-in took it.

#include <string>

#include "core/Parameter.h"
#include "tools/host/Descriptor.h"
#include "tools/host/Instance.h"

namespace host {

// Empty when the value was taken; otherwise one line that names the
// parameter and says what it takes.
std::string setParameterText(Instance& instance, const ParameterInfo& parameter, const std::string& text);

// The framework's record for a described parameter, as far as the value rule needs it.
mpc::Parameter ruleParameter(const ParameterInfo& parameter);

// What a parameter takes: "-40 to 6 dB", "On or Off", "one of A, B, C (or 0 to 2)".
std::string acceptedValues(const ParameterInfo& parameter);

}  // namespace host

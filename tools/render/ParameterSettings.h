#pragma once
// Parameters set from the command line, by id or by name, with a value in the
// parameter's own words, and the parameter list the plug-in describes.

#include <cstdio>
#include <string>

#include "tools/host/ModuleHost.h"

namespace render {

// "id=value" or "name=value", either in any case, the value as a person types
// it: read by the framework's value rule, sent through effString2Parameter,
// so that the host path is the one exercised, and read back. Throws UsageError naming
// the parameter and what it takes when the plug-in does not take the value.
void applySetting(host::Instance& instance, const host::Descriptor& descriptor, const std::string& setting);
// The same for the renderer's own settings; throws RenderError.
void setParameter(host::Instance& instance, const host::ParameterInfo& parameter, const std::string& text);

// Every parameter: id, name, what it takes, default and numbered choices, as a table.
void printParameterList(const host::Descriptor& descriptor, std::FILE* out);

}  // namespace render

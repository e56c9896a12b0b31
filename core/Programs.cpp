// Factory programs, their names as the host sees them, and the keep groups
// that protect parameters from program loads and state restores.

#include "core/Plugin.h"

namespace mpc {

uint32_t Plugin::keepMask() const {
    if (mpeEnabledParam < 0) return 0;
    uint32_t mask = 0;
    if (getParameterPlain(keepParam1) >= 0.5f) mask |= 1u;
    if (getParameterPlain(keepParam2) >= 0.5f) mask |= 2u;
    return mask;
}

bool Plugin::isProtected(int32_t index, uint32_t mask) const {
    if (mask == 0 || index < 0 || static_cast<size_t>(index) >= keepGroups.size()) return false;
    return (keepGroups[static_cast<size_t>(index)] & mask) != 0;
}

void Plugin::setProgram(int32_t program) {
    if (program < 0 || static_cast<size_t>(program) >= programs.size()) return;
    currentProgram = program;
    // Taken once: a program that turns a keep switch off still leaves its group alone.
    const uint32_t mask = keepMask();
    const std::vector<float>& values = programs[static_cast<size_t>(program)].values;
    for (int32_t i = 0; i < numParameters() && static_cast<size_t>(i) < values.size(); ++i) {
        if (isProtected(i, mask)) continue;
        setParameterPlain(i, values[static_cast<size_t>(i)]);
    }
    requestReset();
}

const char* Plugin::currentProgramName() const {
    if (programs.empty()) return "Default";
    if (currentProgram < 0 || static_cast<size_t>(currentProgram) >= programs.size()) return "";
    return programs[static_cast<size_t>(currentProgram)].name.c_str();
}

const char* Plugin::programNameAt(int32_t k) const {
    if (programs.empty()) return k == 0 ? "Default" : nullptr;
    if (k < 0 || static_cast<size_t>(k) >= programs.size()) return nullptr;
    return programs[static_cast<size_t>(k)].name.c_str();
}

}  // namespace mpc

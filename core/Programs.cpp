// Factory programs and the keep mask. (Filled in with the framework services.)

#include "core/Plugin.h"

namespace mpc {

void Plugin::setProgram(int32_t) {}
uint32_t Plugin::keepMask() const { return 0; }
bool Plugin::isProtected(int32_t, uint32_t) const { return false; }
const char* Plugin::currentProgramName() const { return "Default"; }
const char* Plugin::programNameAt(int32_t k) const { return k == 0 ? "Default" : nullptr; }

}  // namespace mpc

// The 'MPEs' request. (Filled in with the framework services.)

#include "core/Plugin.h"

namespace mpc {

intptr_t Plugin::mpeSettingsRequest(intptr_t, void*) { return 0; }
MpeSettings Plugin::readMpeSettings() const { return MpeSettings(); }
void Plugin::writeMpeSettings(const MpeSettings&) {}
void Plugin::setParameterPlainAndNotify(int32_t, float) {}

}  // namespace mpc

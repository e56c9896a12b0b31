// The host's block call turned into one process call. (Placeholder.)

#include "core/Plugin.h"

namespace mpc {

void Plugin::processBlock(float**, float**, int32_t) {}
void Plugin::handleEvents(const VstEvents*) {}
void Plugin::flushMidiOut() {}

}  // namespace mpc

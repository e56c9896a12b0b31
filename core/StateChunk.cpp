// The saved state. (Filled in with the framework services.)

#include "core/Plugin.h"

namespace mpc {

const std::vector<uint8_t>& Plugin::getChunk() { return chunkBuffer; }
int32_t Plugin::setChunk(const void*, intptr_t) { return 0; }

}  // namespace mpc

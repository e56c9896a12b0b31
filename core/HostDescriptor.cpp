// The 'MPcs' request. (Filled in with the framework services.)

#include "core/Plugin.h"

namespace mpc {

intptr_t Plugin::sdkToolsRequest(intptr_t, void*) { return 0; }

}  // namespace mpc

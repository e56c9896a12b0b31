#pragma once
// The module's one factory: a static object that lives as long as the module,
// so that its reference count only counts.

#include "vst3/abi/FactoryInterfaces.h"

namespace mpc::vst3 {

IPluginFactory3& moduleFactory();

}  // namespace mpc::vst3

/*
 * Makes instances of the loaded module against the shared host callback, and returns null when an
 * instance has no effect record.
 */
#include "tools/compare/Vst2Module.h"

#include "tools/compare/Vst2Host.h"
#include "tools/compare/Vst2Instance.h"

namespace compare::vst2 {

std::unique_ptr<InstanceUnderTest> Vst2Module::instantiate() const {
    auto instance = std::make_unique<host::Instance>(module, &hostCallback);
    if (instance->effect == nullptr) return nullptr;
    return std::make_unique<Vst2Instance>(std::move(instance));
}

}  // namespace compare::vst2

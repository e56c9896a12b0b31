// Which format a module under test is. Only VST 2.4 modules today; another
// format is told apart here by its path and opened by its own classes.

#include "tools/compare/ModuleUnderTest.h"
#include "tools/compare/Vst2Module.h"

namespace compare {

std::unique_ptr<ModuleUnderTest> openModule(const std::string& path) {
    return std::make_unique<vst2::Vst2Module>(path);
}

}  // namespace compare

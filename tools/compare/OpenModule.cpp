// Which format a module under test is: an LV2 bundle is a folder named
// *.lv2, a VST 3 bundle a folder named *.vst3, a CLAP file is named *.clap,
// anything else is a VST 2.4 module.

#include <sys/stat.h>

#include "tools/compare/ClapModule.h"
#include "tools/compare/Lv2Module.h"
#include "tools/compare/ModuleUnderTest.h"
#include "tools/compare/Vst2Module.h"
#include "tools/compare/Vst3Module.h"

namespace compare {

std::unique_ptr<ModuleUnderTest> openModule(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    struct stat info {};
    const bool folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lv2") == 0) {
        return std::make_unique<lv2::Lv2Module>(name);
    }
    if (folder || (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)) {
        return std::make_unique<vst3::Vst3Module>(path);
    }
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".clap") == 0) {
        return std::make_unique<clap::ClapModule>(path);
    }
    return std::make_unique<vst2::Vst2Module>(path);
}

}  // namespace compare

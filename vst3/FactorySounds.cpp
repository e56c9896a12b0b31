#include "vst3/FactorySounds.h"

#include <string>

#include "core/SoundList.h"

namespace mpc::vst3 {

// The build has read the same list into the preset files and the LV2 bundle,
// so a list that does not read here never ships.
std::vector<Program> factorySounds(const Plugin& plugin) {
    if (!plugin.programs.empty()) return plugin.programs;
    std::vector<Sound> sounds;
    std::vector<Program> programs;
    std::string error;
    if (!parseSoundList(reinterpret_cast<const char*>(kFactorySoundsText), sounds, error) ||
        !soundPrograms(plugin, sounds, programs, error))
        return {};
    return programs;
}

}  // namespace mpc::vst3

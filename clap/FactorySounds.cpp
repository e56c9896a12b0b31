/*
 * Keeps the built-in sounds and puts one on a plug-in. The sound list is parsed once, on first
 * use, and findFactorySound searches it by name. applySound then sets the parameters and asks for
 * a reset.
 */
#include "clap/FactorySounds.h"

#include <cstring>
#include <string>

#include "core/ValueText.h"

namespace mpc::clap {

const std::vector<Sound>& factorySounds() {
    static const std::vector<Sound> sounds = [] {
        std::vector<Sound> parsed;
        std::string error;
        // A list that fails to parse gives no sounds at all rather than the part read so far.
        if (!parseSoundList(kFactorySoundsText, parsed, error)) parsed.clear();
        return parsed;
    }();
    return sounds;
}

// The match is exact, and the first of two equal names wins. The pointer stays valid, as the list
// is never changed.
const Sound* findFactorySound(const char* name) {
    if (name == nullptr) return nullptr;
    for (const Sound& sound : factorySounds()) {
        if (sound.name == name) return &sound;
    }
    return nullptr;
}

// The values take the road the preset files' take: read as a person types
// them, written as the text a host sends, read back by the host reading.
bool applySound(Plugin& plugin, const Sound& sound) {
    // Defaults come first, so that a parameter the sound does not mention keeps nothing from the
    // previous sound.
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        plugin.setParameterPlain(i, plugin.params[static_cast<size_t>(i)].defaultValue);
    }
    for (const SoundSetting& setting : sound.settings) {
        int32_t index = -1;
        for (int32_t i = 0; i < plugin.numParameters() && index < 0; ++i) {
            if (plugin.params[static_cast<size_t>(i)].id == setting.id) index = i;
        }
        // On any false return the defaults and the settings made so far stay in place, and no
        // reset is requested.
        if (index < 0) return false;
        const Parameter& parameter = plugin.params[static_cast<size_t>(index)];
        float plain = 0.0f;
        // The two readers report differently: this one returns an empty text on success,
        // hostValueFromText returns true.
        if (!personValueFromText(parameter, setting.value, plain).empty()) return false;
        float taken = 0.0f;
        if (!hostValueFromText(parameter, hostText(parameter, plain).c_str(), taken)) return false;
        plugin.setParameterPlain(index, taken);
    }
    plugin.requestReset();
    return true;
}

}  // namespace mpc::clap

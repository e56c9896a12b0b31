// The factory sounds as the bundle's presets: each, loaded through lilv as a
// host loads a preset, holds the same values as the VST module given the
// sound's text, bit for bit.

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <fstream>
#include <sstream>

#include "LilvHost.h"
#include "core/SoundList.h"
#include "tools/host/ModuleHost.h"
#include "tools/host/ParameterText.h"

namespace {

// Reads the factory sound list, checks that the bundle offers as many presets as the list has
// sounds, and then compares the two plug-in formats sound by sound. On one side the settings go
// into a VST instance as text, on the other lilv loads the preset of the same name, and the chunks
// both save must be equal.
std::vector<mpc::Sound> factorySounds() {
    std::ifstream file(TUNDRIX_FACTORY_SOUNDS);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<mpc::Sound> sounds;
    std::string error;
    EXPECT_TRUE(mpc::parseSoundList(text.str(), sounds, error)) << error;
    return sounds;
}

TEST(Lv2Presets, EveryFactorySoundLoadsAsTheVstModuleTakesIt) {
    const std::vector<mpc::Sound> sounds = factorySounds();
    ASSERT_FALSE(sounds.empty());
    lv2host::World& world = lv2host::World::shared();
    LilvNode* presetClass = lilv_new_uri(world.world(), LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related(world.plugin(), presetClass);
    // An EXPECT, since an ASSERT would leave the test before the two lilv objects below are freed.
    EXPECT_EQ(lilv_nodes_size(related), sounds.size());
    lilv_nodes_free(related);
    lilv_node_free(presetClass);

    host::ScriptedHost scripted;
    for (const mpc::Sound& sound : sounds) {
        // A new instance for each sound, so that a parameter the sound does not name cannot keep
        // the value of the sound before.
        host::Instance vst;
        const host::Descriptor description = vst.describe();
        for (const mpc::SoundSetting& setting : sound.settings) {
            const host::ParameterInfo* parameter = description.find(setting.id);
            ASSERT_NE(parameter, nullptr) << setting.id;
            ASSERT_EQ(host::setParameterText(vst, *parameter, setting.value), "") << sound.name;
        }
        lv2host::Plugin lv2(48000.0);
        lv2.loadPreset(sound.name);
        lv2.activate();
        lv2.run(64);
        std::vector<uint8_t> chunk;
        uint32_t type = 0;
        ASSERT_EQ(lv2.saveChunk(chunk, type), LV2_STATE_SUCCESS);
        EXPECT_EQ(chunk, vst.getChunk(false)) << sound.name;
    }
}

}  // namespace

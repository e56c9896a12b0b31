// Program selection, program names and the keep groups.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "instrument/TUNDRIX.h"
#include "tests/unit/ServicesTestPlugin.h"

namespace {

using namespace servicestest;

// An empty program list still answers as one program, number 0, named "Default". Selecting it
// loads nothing: the parameter bits stay as they were, no change is recorded and no reset is
// requested.
TEST(Programs, WithoutProgramsTheHostSeesOneDefault) {
    ServicesTestPlugin plugin;
    plugin.programs.clear();
    const auto before = parameterBits(plugin);
    plugin.setProgram(0);
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(plugin.resetRequested());
    EXPECT_EQ(plugin.currentProgram, 0);
    EXPECT_STREQ(plugin.currentProgramName(), "Default");
    EXPECT_STREQ(plugin.programNameAt(0), "Default");
    EXPECT_EQ(plugin.programNameAt(1), nullptr);
    EXPECT_EQ(plugin.programNameAt(-1), nullptr);
}

TEST(Programs, NamesOfDeclaredPrograms) {
    ServicesTestPlugin plugin;
    EXPECT_STREQ(plugin.currentProgramName(), "Init");
    EXPECT_STREQ(plugin.programNameAt(kBright), "Bright \"Lead\" \\ 1");
    EXPECT_STREQ(plugin.programNameAt(kLong), "Long");
    EXPECT_EQ(plugin.programNameAt(kNumTestPrograms), nullptr);
    EXPECT_EQ(plugin.programNameAt(-1), nullptr);

    plugin.setProgram(kShort);
    EXPECT_STREQ(plugin.currentProgramName(), "Short");
    for (int32_t outOfRange : {-1, static_cast<int32_t>(kNumTestPrograms)}) {
        // Written straight into the field because setProgram ignores out-of-range numbers and
        // could not bring the plugin into this state.
        plugin.currentProgram = outOfRange;
        EXPECT_STREQ(plugin.currentProgramName(), "") << outOfRange;
    }
}

// The two ends are tried at their tightest, -1 and the count itself (the first number past the
// last program), then a number far outside.
TEST(Programs, OutOfRangeNumbersChangeNothing) {
    ServicesTestPlugin plugin;
    plugin.setProgram(kShort);
    // The load of kShort has itself recorded changes and requested a reset; without clearing them
    // the checks at the end would see that load instead of the ignored calls.
    plugin.clearRecords();
    const auto before = parameterBits(plugin);
    for (int32_t program : {-1, static_cast<int32_t>(kNumTestPrograms), 1000}) {
        plugin.setProgram(program);
        EXPECT_EQ(plugin.currentProgram, kShort) << program;
    }
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(plugin.resetRequested());
}

TEST(Programs, LoadSetsEveryValueInOrderAndRequestsAReset) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    plugin.setProgram(kBright);
    EXPECT_EQ(plugin.currentProgram, kBright);
    EXPECT_TRUE(plugin.resetRequested());
    EXPECT_TRUE(scripted.requests.empty()) << "a program load sends no automation";

    const auto& values = plugin.programs[kBright].values;
    // Has to hold before the loop, which indexes both lists by parameter number.
    ASSERT_EQ(plugin.changes.size(), values.size());
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        EXPECT_EQ(plugin.changes[static_cast<size_t>(i)].index, i);
        const float wanted = values[static_cast<size_t>(i)];
        // The tolerance grows with the value: for -20 it is 1e-5 * 21, about 0.0002.
        EXPECT_NEAR(plugin.getParameterPlain(i), wanted, 1e-5f * (1.0f + std::fabs(wanted))) << i;
        // Compared exactly, unlike the line above: the change must report the very value that a
        // read gives afterwards, not the figure from the program's list.
        EXPECT_EQ(plugin.changes[static_cast<size_t>(i)].plain, plugin.getParameterPlain(i)) << i;
    }
}

// A list need not match the parameter count. A short one sets the leading parameters and leaves
// the rest as the previous program had them; surplus values at the end of a long one are dropped.
TEST(Programs, ShortAndLongValueLists) {
    ServicesTestPlugin plugin;
    plugin.setProgram(kBright);
    plugin.clearRecords();
    const auto bright = parameterBits(plugin);

    plugin.setProgram(kShort);
    ASSERT_EQ(plugin.changes.size(), 3u);
    EXPECT_EQ(plugin.getParameterPlain(kGain), -20.0f);
    const auto afterShort = parameterBits(plugin);
    // Three values cover indices 0 to 2, so from index 3 on the bits must still be those of
    // kBright.
    for (size_t i = 3; i < afterShort.size(); ++i) EXPECT_EQ(afterShort[i], bright[i]) << i;

    // Otherwise the three changes of kShort would be added to the count for kLong.
    plugin.clearRecords();
    plugin.setProgram(kLong);  // carries three surplus values
    EXPECT_EQ(plugin.changes.size(), static_cast<size_t>(kNumTestParams));
    EXPECT_EQ(plugin.getParameterPlain(kMode), 39.0f);
    EXPECT_EQ(plugin.getParameterPlain(kCutoff), 20.0f);
}

// The first load puts the values in place, so the second alters no bit. It must still report a
// change for each parameter and request a reset: a load is not skipped for being equal.
TEST(Programs, ReloadingTheSameValuesStillNotifiesAndResets) {
    ServicesTestPlugin plugin;
    plugin.setProgram(kInit);
    plugin.clearRecords();
    const auto before = parameterBits(plugin);
    plugin.setProgram(kInit);
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_EQ(plugin.changes.size(), static_cast<size_t>(kNumTestParams));
    EXPECT_TRUE(plugin.resetRequested());
}

// The first switch gives bit 1 and the second bit 2, so both together give 3. Without MPE the mask
// is 0 whatever the switches say.
TEST(Programs, KeepMaskFollowsTheSwitchesOnlyWithMpe) {
    struct Case {
        bool withMpe;
        bool keep1;
        bool keep2;
        uint32_t mask;
    };
    for (const Case& c : {Case{true, false, false, 0u}, Case{true, true, false, 1u}, Case{true, false, true, 2u},
                          Case{true, true, true, 3u}, Case{false, true, true, 0u}}) {
        ServicesTestPlugin plugin(c.withMpe);
        plugin.setParameterPlain(kKeepMpe, c.keep1 ? 1.0f : 0.0f);
        plugin.setParameterPlain(kKeepTone, c.keep2 ? 1.0f : 0.0f);
        EXPECT_EQ(plugin.keepMask(), c.mask) << c.withMpe << c.keep1 << c.keep2;
    }
}

// A parameter is protected when its group byte and the mask share a bit. Mode has 2: mask 1 gives
// 2 & 1 = 0, not protected, while mask 2 protects it. Voices has 3, so either bit is enough. An
// index without a group byte, negative or too large, is never protected, even with mask 3.
TEST(Programs, ProtectionNeedsAMaskAndAGroupByte) {
    ServicesTestPlugin plugin;  // groups: mode 2, voices 3, MPE roles 1, beyond index 9 none
    struct Case {
        int32_t index;
        uint32_t mask;
        bool isProtected;
    };
    for (const Case& c : {Case{kMode, 0, false}, Case{kVoices, 0, false}, Case{kMode, 1, false}, Case{kMode, 2, true},
                          Case{kVoices, 1, true}, Case{kVoices, 2, true}, Case{kMpeOn, 1, true}, Case{kMpeOn, 2, false},
                          Case{kGain, 3, false}, Case{kMix, 3, false}, Case{-1, 3, false}, Case{1000, 3, false}}) {
        EXPECT_EQ(plugin.isProtected(c.index, c.mask), c.isProtected) << c.index << " mask " << c.mask;
    }
}

TEST(Programs, KeepGroupOneSurvivesALoad) {
    ServicesTestPlugin plugin;
    plugin.setProgram(kBright);
    // Set after kBright is loaded, since that load writes the switches as well. Only the first is
    // on, so the mask for the next load is 1.
    plugin.setParameterPlain(kKeepMpe, 1.0f);
    plugin.setParameterPlain(kKeepTone, 0.0f);
    const auto before = parameterBits(plugin);
    plugin.clearRecords();

    // Init turns the keep switch off at index 1; the mask was taken before that.
    plugin.setProgram(kInit);
    const auto after = parameterBits(plugin);
    for (int32_t kept : {kVoices, kMpeOn, kZone, kMembers, kBend}) {
        EXPECT_EQ(after[static_cast<size_t>(kept)], before[static_cast<size_t>(kept)]) << kept;
    }
    // The switch is not in its own group, so the load overwrites it, and a further load would no
    // longer keep these parameters.
    EXPECT_EQ(plugin.getParameterPlain(kKeepMpe), 0.0f);
    // kMode belongs to group 2 alone and the mask is 1, so it is loaded like the ungrouped ones.
    for (int32_t loaded : {kGain, kMode, kCutoff, kMix, kShape, kLongId}) {
        const float wanted = plugin.programs[kInit].values[static_cast<size_t>(loaded)];
        EXPECT_NEAR(plugin.getParameterPlain(loaded), wanted, 1e-5f * (1.0f + std::fabs(wanted))) << loaded;
    }
    // The five kept parameters are skipped altogether: they report no change, not even one with
    // the old value.
    EXPECT_EQ(plugin.changes.size(), static_cast<size_t>(kNumTestParams - 5));
    EXPECT_TRUE(plugin.resetRequested());
}

// Both switches are on, yet the mask is 0 without MPE, so the load also reaches kVoices and
// kMembers, which the test above sees kept.
TEST(Programs, KeepGroupsAreIgnoredWithoutMpe) {
    ServicesTestPlugin plugin(false);
    plugin.setParameterPlain(kKeepMpe, 1.0f);
    plugin.setParameterPlain(kKeepTone, 1.0f);
    plugin.clearRecords();
    plugin.setProgram(kBright);
    EXPECT_EQ(plugin.changes.size(), static_cast<size_t>(kNumTestParams));
    EXPECT_EQ(plugin.getParameterPlain(kVoices), 8.0f);
    EXPECT_EQ(plugin.getParameterPlain(kMembers), 7.0f);
}

// The same behaviour as with the emptied list of the test plugin, here on the instrument as it is
// constructed.
TEST(Programs, TundrixHasOnlyTheDefaultProgram) {
    tundrix::TUNDRIX plugin;
    EXPECT_TRUE(plugin.programs.empty());
    EXPECT_STREQ(plugin.currentProgramName(), "Default");
    EXPECT_STREQ(plugin.programNameAt(0), "Default");
    EXPECT_EQ(plugin.programNameAt(1), nullptr);
    const auto before = parameterBits(plugin);
    plugin.setProgram(0);
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_FALSE(plugin.resetRequested());
    EXPECT_EQ(plugin.keepMask(), 0u);
}

}  // namespace

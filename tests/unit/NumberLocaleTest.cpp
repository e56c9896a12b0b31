// Machine-readable numbers stay in the C form when the host has switched to
// a locale that writes decimal commas.

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"
#include "vst/EntryPoint.h"

namespace {

// Builds a German locale into a private folder, so the test needs nothing
// installed beyond the C library's locale sources.
class CommaLocale : public testing::Test {
protected:
    // Runs once before the first test. If no folder can be made or localedef fails, built stays
    // false and the tests are skipped rather than failed, since neither says anything about the
    // plug-in. mkdtemp replaces the X's in place, which is why folder is a writable array.
    static void SetUpTestSuite() {
        char folder[] = "/tmp/tundrix-locale-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        localeFolder = folder;
        const std::string build = "localedef -i de_DE -f UTF-8 " + localeFolder + "/de_DE.UTF-8 >/dev/null 2>&1";
        built = std::system(build.c_str()) == 0;
    }
    // The folder exists even when localedef failed, so the test here is on the name and not on
    // built.
    static void TearDownTestSuite() {
        if (!localeFolder.empty()) std::system(("rm -rf " + localeFolder).c_str());
    }
    // A skip in SetUp keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        if (!built) GTEST_SKIP() << "localedef cannot build de_DE here";
        // Must come before setlocale, because the C library looks in LOCPATH when it loads the
        // locale.
        setenv("LOCPATH", localeFolder.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE does not load here";
        // Proves that the comma is in force; otherwise the tests could pass without having tested
        // anything.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5") << "the locale writes decimal commas";
    }
    // The locale belongs to the whole process, so later tests would inherit the comma without
    // this.
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    // Static, because each test gets its own fixture object while the folder is shared by the
    // suite.
    static inline std::string localeFolder;
    static inline bool built = false;
};

// Its limits and default have fractional parts, so a decimal comma would show, and they are exact
// in binary, so they can be compared with ==.
class FractionPlugin : public mpc::Plugin {
public:
    FractionPlugin() {
        mpc::Parameter gain;
        gain.id = "gain";
        gain.min = 0.5f;
        gain.max = 2.25f;
        gain.defaultValue = 0.75f;
        addParameter(gain);
    }
    void process(const mpc::ProcessContext&) override {}
};

TEST_F(CommaLocale, DescriptorIsStillJson) {
    FractionPlugin plugin;
    const char* text = nullptr;
    ASSERT_GT(plugin.sdkToolsRequest(1, &text), 0);
    // With exceptions off, a parse error gives a discarded value. A minimum written as 0,5 would
    // be such an error.
    const nlohmann::json descriptor = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(descriptor.is_discarded()) << text;
    EXPECT_EQ(descriptor["params"][0]["min"], 0.5);
    EXPECT_EQ(descriptor["params"][0]["max"], 2.25);
    EXPECT_EQ(descriptor["params"][0]["default"], 0.75);
}

// In this locale strtof and its relatives stop at the point and would read -6.5 as -6.
TEST_F(CommaLocale, TextToParameterReadsTheCForm) {
    mpc::EffectRecord* effect = mpc::createEffect(nullptr, &mpc::createPlugin);
    ASSERT_NE(effect, nullptr);
    char text[] = "-6.5";
    EXPECT_EQ(effect->dispatcher(effect, mpc::effString2Parameter, tundrix::kTune, 0, text, 0.0f), 1);
    mpc::Plugin* plugin = mpc::pluginOf(effect);
    EXPECT_EQ(plugin->getParameterPlain(tundrix::kTune), -6.5f);
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

// Setting parameters from a value as a person types it, as the renderer and
// the preset writer do through the plug-in: what it takes, and the one line
// for what it does not.

#include <gtest/gtest.h>

#include <string>

#include "tools/host/ModuleHost.h"

namespace {

using host::Instance;
using host::ScriptedHost;

struct Case {
    const char* id;
    const char* text;
    const char* problem;  // empty when taken; "*" for any refusal
};

const Case kCases[] = {
    {"kick", "909 Punch", ""},
    {"kick", "909 punch", ""},
    {"kick", "8", ""},
    {"kick", "10", "*"},
    {"pattern", "Custom 16", ""},
    {"keykind", "Sine", "keykind does not take \"Sine\": it takes one of \"Kick\", \"Pulse\" (or 0 to 1)"},
    {"ghost", "Off", ""},
    {"ghost", "ON", ""},
    {"ghost", "yes", "ghost does not take \"yes\": it takes On or Off"},
    {"level", "-3.5", ""},
    {"level", "-3 dB", ""},
    {"level", "6", ""},
    {"level", "abc", "level does not take \"abc\": it takes -40 to 6 dB"},
    {"level", "3 ms", "level does not take \"3 ms\": it takes -40 to 6 dB, in dB"},
    {"level", "-3x", "*"},
    {"level", "7", "*"},
    {"release", "1000", ""},
    {"release", "40 ms", ""},
    {"release", "9.9", "*"},
    {"swing", "62%", ""},
    {"tune", "-12", ""},
};

TEST(ParameterText, TakesValuesInRangeAndNamesWhatItTakesOtherwise) {
    ScriptedHost scripted;
    Instance instance;
    const host::Descriptor descriptor = instance.describe();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.id) + "=" + c.text);
        const host::ParameterInfo* parameter = descriptor.find(c.id);
        ASSERT_NE(parameter, nullptr);
        const std::string problem = host::setParameterText(instance, *parameter, c.text);
        if (std::string(c.problem) == "*") {
            EXPECT_NE(problem, "");
        } else {
            EXPECT_EQ(problem, c.problem);
        }
    }
}

}  // namespace

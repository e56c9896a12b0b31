// The value rule's two readings: the host reading that effString2Parameter
// answers by, and the person reading of command lines and sound lists.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/ValueText.h"
#include "tests/support/Parameters.h"

namespace {

using mpc::ParameterKind;
using testsupport::makeParameter;

mpc::Parameter level() {
    return makeParameter(ParameterKind::Float, "level", "Kick Level", "dB", -40.0f, 6.0f, -9.0f);
}
mpc::Parameter swing() {
    return makeParameter(ParameterKind::Float, "swing", "Swing", "%", 50.0f, 75.0f, 50.0f);
}
mpc::Parameter steps() {
    return makeParameter(ParameterKind::Int, "steps", "Steps", "", 1.0f, 16.0f, 4.0f);
}
mpc::Parameter ghost() {
    return makeParameter(ParameterKind::Bool, "ghost", "Ghost", "", 0.0f, 1.0f, 1.0f);
}
mpc::Parameter pattern() {
    mpc::Parameter parameter = makeParameter(ParameterKind::Choice, "pattern", "Pattern", "", 0.0f, 2.0f, 0.0f);
    parameter.choices = {"Four Floor", "Half Time", "909 Punch"};
    return parameter;
}

constexpr float kRefused = -1234.5f;

struct Case {
    mpc::Parameter (*parameter)();
    const char* text;
    float host;    // kRefused where the host reading gives no value
    float person;  // kRefused where the person reading refuses
};

const Case kCases[] = {
    // Switches: the host's keywords are exact; other texts go to the number path.
    {ghost, "on", 1.0f, 1.0f},
    {ghost, "Off", 0.0f, 0.0f},
    {ghost, "OFF", kRefused, 0.0f},
    {ghost, "ON ", kRefused, 1.0f},
    {ghost, "1", 1.0f, 1.0f},
    {ghost, "0.2", 0.2f, kRefused},
    {ghost, "yes", kRefused, kRefused},
    // Choices: exact names for the host; any case or a position for people.
    {pattern, "Half Time", 1.0f, 1.0f},
    {pattern, "half time", kRefused, 1.0f},
    {pattern, "  HALF TIME ", kRefused, 1.0f},
    {pattern, "2", kRefused, 2.0f},
    {pattern, "909 Punch", 2.0f, 2.0f},
    {pattern, "909", kRefused, kRefused},
    {pattern, "3", kRefused, kRefused},
    {pattern, "1.0", kRefused, kRefused},
    // Numbers: the host takes a leading number and ignores the rest; people
    // may add only the parameter's own unit, and stay in range.
    {level, "-6.5", -6.5f, -6.5f},
    {level, "  3 dB", 3.0f, 3.0f},
    {level, "-3dB", -3.0f, -3.0f},
    {level, "-3 db", -3.0f, -3.0f},
    {level, "3 ms", 3.0f, kRefused},
    {level, "-3x", -3.0f, kRefused},
    {level, "100", 100.0f, kRefused},
    {level, "-1e300", -3.4028235e38f, kRefused},
    {level, "inf", 3.4028235e38f, kRefused},
    {level, "nan", kRefused, kRefused},
    {level, "0x2", 2.0f, kRefused},
    {level, "abc", kRefused, kRefused},
    {level, "", kRefused, kRefused},
    {level, "dB", kRefused, kRefused},
    {swing, "62%", 62.0f, 62.0f},
    {swing, "62 %", 62.0f, 62.0f},
    {swing, "75.0", 75.0f, 75.0f},
    {swing, "75.01", 75.01f, kRefused},
    {steps, "4", 4.0f, 4.0f},
    {steps, "4.5", 4.5f, kRefused},
    {steps, "4 dB", 4.0f, kRefused},
};

TEST(ValueText, HostAndPersonReadingsOfEachKind) {
    for (const Case& c : kCases) {
        const mpc::Parameter parameter = c.parameter();
        SCOPED_TRACE(parameter.id + " \"" + c.text + "\"");
        float host = kRefused;
        const bool hostTaken = mpc::hostValueFromText(parameter, c.text, host);
        EXPECT_EQ(hostTaken, c.host != kRefused);
        EXPECT_EQ(host, c.host);
        float person = kRefused;
        const std::string problem = mpc::personValueFromText(parameter, c.text, person);
        EXPECT_EQ(problem.empty(), c.person != kRefused) << problem;
        EXPECT_EQ(person, c.person);
    }
}

TEST(ValueText, RefusalsSayWhatIsTaken) {
    float plain = 0.0f;
    EXPECT_EQ(mpc::personValueFromText(level(), "3 ms", plain), "does not take \"3 ms\": it takes -40 to 6 dB, in dB");
    EXPECT_EQ(mpc::personValueFromText(level(), "7", plain), "does not take \"7\": it takes -40 to 6 dB");
    EXPECT_EQ(mpc::personValueFromText(steps(), "2 ms", plain),
              "does not take \"2 ms\": it takes 1 to 16, without a unit");
    EXPECT_EQ(mpc::personValueFromText(ghost(), "yes", plain), "does not take \"yes\": it takes On or Off");
    EXPECT_EQ(mpc::personValueFromText(pattern(), "Eighths", plain),
              "does not take \"Eighths\": it takes one of \"Four Floor\", \"Half Time\", \"909 Punch\" (or 0 to 2)");
}

// What a tool sends the plug-in gives back, through the host reading, the
// very value the person reading made.
TEST(ValueText, HostTextGivesTheSameValueBack) {
    const struct {
        mpc::Parameter (*parameter)();
        float plain;
    } cases[] = {{level, -6.5f},      {level, 0.1f},  {level, -39.999996f}, {level, 5.9999995f},
                 {swing, 62.123456f}, {ghost, 1.0f},  {ghost, 0.0f},        {pattern, 2.0f},
                 {pattern, 0.0f},     {steps, 16.0f}, {level, 1.0e-7f},     {level, -0.0f}};
    for (const auto& c : cases) {
        const mpc::Parameter parameter = c.parameter();
        const std::string text = mpc::hostText(parameter, c.plain);
        float back = kRefused;
        ASSERT_TRUE(mpc::hostValueFromText(parameter, text.c_str(), back)) << text;
        EXPECT_EQ(back, c.plain) << parameter.id << " " << text;
    }
}

}  // namespace

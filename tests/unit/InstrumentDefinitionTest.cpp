// The instrument's identity and its parameter table, read back through the
// framework's own operations. What the instrument leaves at the framework's
// defaults is checked with those defaults.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instrument/TUNDRIX.h"

namespace {

using mpc::ParameterKind;

// One expected parameter. A row's position in kRows is its parameter index, 0 to 15; the sixteen
// step toggles that follow have a test of their own.
struct Row {
    const char* id;
    const char* name;
    ParameterKind kind;
    const char* unit;
    float min;
    float max;
    float defaultValue;
    int decimals;
    double normalized;  // to four places
    const char* text;   // default display text
};

// The order is the choice value: entry 0 is the default and entry 9 matches the maximum of 9 in
// the kick row.
const std::vector<std::string> kKickChoices = {"808 Soft Sub", "808 Deep",  "808 Tight", "808 Long", "808 Driven",
                                               "909 Classic",  "909 Punch", "909 Deep",  "909 Hard", "909 Snap"};
const std::vector<std::string> kPatternChoices = {"Four Floor", "Offbeat", "Half Time", "Eighths", "Custom 16"};
const std::vector<std::string> kKeyChoices = {"Kick", "Pulse"};

// The normalized column is worked out from the range. Level gives (-9 + 40) / 46 = 0.6739, and
// decay (100 - 30) / 170 = 0.4118. Release runs on a log scale, so it is ln(120 / 10) / ln(1000 /
// 10) = 0.5396.
const Row kRows[] = {
    {"level", "Kick Level", ParameterKind::Float, "dB", -40, 6, -9, 1, 0.6739, "-9.0"},
    {"kick", "Kick", ParameterKind::Choice, "", 0, 9, 0, 2, 0, "808 Soft Sub"},
    {"ghost", "Ghost", ParameterKind::Bool, "", 0, 1, 1, 2, 1, "On"},
    {"clock", "Auto Clock", ParameterKind::Bool, "", 0, 1, 1, 2, 1, "On"},
    {"pattern", "Pattern", ParameterKind::Choice, "", 0, 4, 0, 2, 0, "Four Floor"},
    {"tune", "Tune", ParameterKind::Float, "st", -12, 12, 0, 1, 0.5, "0.0"},
    {"decay", "Decay", ParameterKind::Float, "%", 30, 200, 100, 0, 0.4118, "100"},
    {"click", "Click", ParameterKind::Float, "%", 0, 100, 35, 0, 0.35, "35"},
    {"drive", "Drive", ParameterKind::Float, "%", 0, 100, 12, 0, 0.12, "12"},
    {"keylevel", "Key Level", ParameterKind::Float, "dB", -24, 0, -6, 1, 0.75, "-6.0"},
    {"keykind", "Key Signal", ParameterKind::Choice, "", 0, 1, 0, 2, 0, "Kick"},
    {"threshold", "W1 Threshold", ParameterKind::Float, "dB", -24, 0, 0, 1, 1, "0.0"},
    {"ceiling", "W1 Ceiling", ParameterKind::Float, "dB", -12, 0, -1, 1, 0.9167, "-1.0"},
    {"release", "W1 Release", ParameterKind::Float, "ms", 10, 1000, 120, 0, 0.5396, "120"},
    {"swing", "Swing", ParameterKind::Float, "%", 50, 75, 50, 0, 0, "50"},
    {"audition", "Trigger", ParameterKind::Bool, "", 0, 1, 0, 2, 0, "Off"},
};

TEST(InstrumentDefinition, Identity) {
    tundrix::TUNDRIX plugin;
    EXPECT_STREQ(plugin.name, "TUNDRIX");
    EXPECT_STREQ(plugin.vendor, "Vazuved");
    EXPECT_EQ(plugin.uniqueId, tundrix::kUniqueId);
    for (int shift : {24, 16, 8, 0}) {
        // Made unsigned before the shift, so that the top byte comes down without sign bits. The
        // range 33 to 126 leaves out the space as well as control characters.
        const int c = (static_cast<uint32_t>(plugin.uniqueId) >> shift) & 0xFF;
        EXPECT_TRUE(c > 32 && c < 127) << "unique id is a printable four-character code";
    }
    EXPECT_EQ(plugin.version, 1001);
    EXPECT_TRUE(plugin.isInstrument);
    EXPECT_EQ(plugin.numInputs, 0);
    EXPECT_EQ(plugin.numOutputs, 4);
    EXPECT_EQ(plugin.latency, 64);
    EXPECT_TRUE(plugin.programs.empty());
}

TEST(InstrumentDefinition, ControlsMatchTheTable) {
    tundrix::TUNDRIX plugin;
    // Sixteen rows plus sixteen steps. The assertion also protects the indexing below, since a
    // shorter list ends the test here.
    ASSERT_EQ(plugin.numParameters(), 32) << "this test lists every parameter of the instrument";
    for (int i = 0; i < 16; ++i) {
        const Row& row = kRows[i];
        const mpc::Parameter& p = plugin.params[static_cast<size_t>(i)];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p.id, row.id);
        EXPECT_EQ(p.name, row.name);
        EXPECT_EQ(p.kind, row.kind);
        EXPECT_EQ(p.unit, row.unit);
        EXPECT_EQ(p.min, row.min);
        EXPECT_EQ(p.max, row.max);
        EXPECT_EQ(p.defaultValue, row.defaultValue);
        EXPECT_EQ(p.decimals, row.decimals);
        EXPECT_EQ(p.skew, 1.0f);
        // Release is the one log control and audition the one that is not automatable, so those
        // two are singled out by id instead of having columns in the table.
        EXPECT_EQ(p.log, std::string(row.id) == "release");
        EXPECT_EQ(p.automatable, std::string(row.id) != "audition");
        // Rounded to four places, then compared exactly. This works because dividing the whole
        // number 6739 by 10000 gives the same double as the literal 0.6739.
        EXPECT_EQ(std::round(plugin.getParameterNormalized(i) * 10000.0) / 10000.0, row.normalized);
        EXPECT_EQ(plugin.parameterText(i), row.text);
    }
    EXPECT_EQ(plugin.params[tundrix::kKick].choices, kKickChoices);
    EXPECT_EQ(plugin.params[tundrix::kPattern].choices, kPatternChoices);
    EXPECT_EQ(plugin.params[tundrix::kKeyKind].choices, kKeyChoices);
    // The three choice parameters were compared above; all other controls must have no choice
    // list.
    for (int i = 0; i < 16; ++i) {
        if (i != tundrix::kKick && i != tundrix::kPattern && i != tundrix::kKeyKind) {
            EXPECT_TRUE(plugin.params[static_cast<size_t>(i)].choices.empty()) << i;
        }
    }
}

TEST(InstrumentDefinition, StepTogglesPutOneHitOnEveryBeat) {
    tundrix::TUNDRIX plugin;
    for (int n = 1; n <= 16; ++n) {
        // Steps are numbered from 1 in ids and names but lie one after the other from kStep1, so
        // step 1 is kStep1 itself and step 16 is kStep1 + 15.
        const int index = tundrix::kStep1 + n - 1;
        const mpc::Parameter& p = plugin.params[static_cast<size_t>(index)];
        SCOPED_TRACE(n);
        EXPECT_EQ(p.id, "step" + std::to_string(n));
        EXPECT_EQ(p.name, "Step " + std::to_string(n));
        EXPECT_EQ(p.kind, ParameterKind::Bool);
        EXPECT_EQ(p.unit, "");
        EXPECT_EQ(p.min, 0.0f);
        EXPECT_EQ(p.max, 1.0f);
        EXPECT_EQ(p.decimals, 2);
        EXPECT_TRUE(p.automatable);
        EXPECT_FALSE(p.log);
        EXPECT_TRUE(p.choices.empty());
        // True for steps 1, 5, 9 and 13, the first sixteenth of each beat.
        const bool on = (n - 1) % 4 == 0;
        EXPECT_EQ(p.defaultValue, on ? 1.0f : 0.0f);
        EXPECT_EQ(plugin.getParameterNormalized(index), on ? 1.0f : 0.0f);
        EXPECT_EQ(plugin.parameterText(index), on ? "On" : "Off");
    }
}

// A position set as the host would set it, and the text it must show.
struct ChoiceCase {
    int32_t index;
    float normalized;
    const char* text;
};

TEST(InstrumentDefinition, ChoiceAndLogPositions) {
    tundrix::TUNDRIX plugin;
    // Halves round up: 0.5 on the ten kicks is 4.5 and selects entry 5, and 0.5 on two choices
    // selects the second while 0.49 still gives the first. Release at 0.5 is the geometric middle,
    // 10 x sqrt(100) = 100.
    const ChoiceCase cases[] = {
        {tundrix::kKick, 0.5f, "909 Classic"},  {tundrix::kKick, 1.0f, "909 Snap"},
        {tundrix::kPattern, 0.5f, "Half Time"}, {tundrix::kKeyKind, 0.49f, "Kick"},
        {tundrix::kKeyKind, 0.5f, "Pulse"},     {tundrix::kRelease, 0.5f, "100"},
        {tundrix::kRelease, 0.0f, "10"},        {tundrix::kRelease, 1.0f, "1000"},
    };
    for (const ChoiceCase& c : cases) {
        plugin.setParameterNormalized(c.index, c.normalized);
        EXPECT_EQ(plugin.parameterText(c.index), c.text) << c.index << " at " << c.normalized;
    }
    plugin.setParameterNormalized(tundrix::kRelease, 0.5f);
    // The text shows release without decimals and would hide a small error, so the value itself is
    // checked more closely.
    EXPECT_NEAR(plugin.getParameterPlain(tundrix::kRelease), 100.0f, 1e-4f);
}

}  // namespace

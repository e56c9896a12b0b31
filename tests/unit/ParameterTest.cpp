// Conversions between normalised and plain values, default texts, and the
// setters every change passes through.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Plugin.h"
#include "tests/support/Parameters.h"

namespace {

using mpc::Parameter;
using mpc::ParameterKind;

using testsupport::makeChoices;
using testsupport::makeParameter;

// Table-driven tests check the conversions of Parameter between plain and normalised values and
// the default texts, and fixture tests check how a plug-in stores and reports such values. The
// tables pair a parameter and an input with the expected result, and the parameterised suites run
// once per row. Where the last bit matters, floats are compared through bitsOf instead of with a
// tolerance. The later tests register parameters with a RecordingPlugin, call its setters and
// inspect both the stored normalised value and the logged change.
struct ConversionCase {
    const char* what;
    Parameter parameter;
    float input;
    float expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.what;
}

// The two directions have separate fixtures, so that each gets its own table although both use
// ConversionCase.
class ToPlain : public testing::TestWithParam<ConversionCase> {};
class ToNormalized : public testing::TestWithParam<ConversionCase> {};

// EXPECT_FLOAT_EQ allows four units in the last place; the exact results are pinned down in the
// ParameterConversion tests.
TEST_P(ToPlain, MapsNormalisedToPlain) {
    const ConversionCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.parameter.toPlain(c.input), c.expected) << c.what;
}

TEST_P(ToNormalized, MapsPlainToNormalised) {
    const ConversionCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.parameter.toNormalized(c.input), c.expected) << c.what;
}

// Input is clamped to 0 to 1 and then mapped. Int and Choice round halves away from zero: 0.75 on
// -10 to 0 gives -2.5 and so -3, and 0.625 of 5 choices gives 0.625 * 4 = 2.5 and so 3. Skew 2
// takes the square root, so 0.25 becomes 0.5. A log range of 1 to 100 gives 100^0.5 = 10 at the
// midpoint, but falls back to linear when min is 0, where the ratio max / min does not exist.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToPlain,
    testing::Values(
        ConversionCase{"int 0.55 rounds 5.5 up", makeParameter(ParameterKind::Int, 0, 10), 0.55f, 6.0f},
        ConversionCase{"int 0.05 rounds 0.5 up", makeParameter(ParameterKind::Int, 0, 10), 0.05f, 1.0f},
        ConversionCase{"int negative half rounds away", makeParameter(ParameterKind::Int, -10, 0), 0.75f, -3.0f},
        ConversionCase{"int above 1 clamps", makeParameter(ParameterKind::Int, 0, 10), 1.5f, 10.0f},
        ConversionCase{"choice 0.5 of 5", makeChoices(5), 0.5f, 2.0f},
        ConversionCase{"choice 0.625 of 5 rounds up", makeChoices(5), 0.625f, 3.0f},
        ConversionCase{"choice of one", makeChoices(1), 0.9f, 0.0f},
        ConversionCase{"choice of none", makeChoices(0), 0.9f, 0.0f},
        ConversionCase{"bool at half is on", makeParameter(ParameterKind::Bool, 0, 1), 0.5f, 1.0f},
        ConversionCase{"bool below half is off", makeParameter(ParameterKind::Bool, 0, 1), 0.4999f, 0.0f},
        ConversionCase{"log midpoint", makeParameter(ParameterKind::Float, 1, 100, 1, true), 0.5f, 10.0f},
        ConversionCase{"log with min 0 is linear", makeParameter(ParameterKind::Float, 0, 100, 1, true), 0.5f, 50.0f},
        ConversionCase{"skew 2", makeParameter(ParameterKind::Float, 0, 1, 2), 0.25f, 0.5f},
        ConversionCase{"min equals max", makeParameter(ParameterKind::Float, 3, 3), 0.7f, 3.0f},
        ConversionCase{"reversed range", makeParameter(ParameterKind::Float, 10, 0), 0.75f, 2.5f},
        ConversionCase{"below 0 clamps", makeParameter(ParameterKind::Float, -40, 6), -0.2f, -40.0f},
        ConversionCase{"release at 0.5", makeParameter(ParameterKind::Float, 10, 1000, 1, true), 0.5f, 100.0f}));

// The inverse does not round Int or Choice first: 3.7 of 10 stays 0.37, and choice 1.5 of 5 gives
// 1.5 / 4 = 0.375. Bool does snap, at 0.5. An empty range gives 0 instead of dividing by zero. On
// the reversed range 10 to 0, a plain 20 lies before the start, (20 - 10) / -10 = -1, and so
// clamps to 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToNormalized,
    testing::Values(ConversionCase{"int 3.7 unrounded", makeParameter(ParameterKind::Int, 0, 10), 3.7f, 0.37f},
                    ConversionCase{"choice 2 of 5", makeChoices(5), 2.0f, 0.5f},
                    ConversionCase{"choice 7 of 5 clamps", makeChoices(5), 7.0f, 1.0f},
                    ConversionCase{"choice not rounded first", makeChoices(5), 1.5f, 0.375f},
                    ConversionCase{"choice of one", makeChoices(1), 1.0f, 0.0f},
                    ConversionCase{"bool 0.5 is on", makeParameter(ParameterKind::Bool, 0, 1), 0.5f, 1.0f},
                    ConversionCase{"bool 0.49 is off", makeParameter(ParameterKind::Bool, 0, 1), 0.49f, 0.0f},
                    ConversionCase{"log top", makeParameter(ParameterKind::Float, 1, 100, 1, true), 100.0f, 1.0f},
                    ConversionCase{"log below range", makeParameter(ParameterKind::Float, 1, 100, 1, true), 0.5f, 0.0f},
                    ConversionCase{"log with min 0 is linear", makeParameter(ParameterKind::Float, 0, 100, 1, true),
                                   25.0f, 0.25f},
                    ConversionCase{"skew 2", makeParameter(ParameterKind::Float, 0, 1, 2), 0.5f, 0.25f},
                    ConversionCase{"min equals max", makeParameter(ParameterKind::Float, 3, 3), 3.0f, 0.0f},
                    ConversionCase{"reversed range", makeParameter(ParameterKind::Float, 10, 0), 2.5f, 0.75f},
                    ConversionCase{"reversed range clamps", makeParameter(ParameterKind::Float, 10, 0), 20.0f, 0.0f},
                    ConversionCase{"infinity clamps", makeParameter(ParameterKind::Float, -40, 6),
                                   std::numeric_limits<float>::infinity(), 1.0f}));

// Comparing bits tells neighbouring floats apart, and also 0 from -0, which == treats as equal.
// memcpy reads them without breaking the aliasing rules.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ParameterConversion, SumsAreFusedWithOneRounding) {
    const struct {
        const char* what;
        Parameter parameter;
        float t;
        float fused;
        float unfused;  // what a separate multiply and add would give
    } cases[] = {
        {"int -5..5 at 0.65", makeParameter(ParameterKind::Int, -5, 5), 0.65f, 1.0f, 2.0f},
        {"int -4..6 at 0.45", makeParameter(ParameterKind::Int, -4, 6), 0.45f, 0.0f, 1.0f},
        {"linear -40..6 at 0.3", makeParameter(ParameterKind::Float, -40, 6), 0.3f, -0x1.a33332p+4f, -0x1.a33334p+4f},
        {"linear -40..6 at 0.9", makeParameter(ParameterKind::Float, -40, 6), 0.9f, 0x1.666654p+0f, 0x1.66664p+0f},
        {"skew 0.3 at 0.63", makeParameter(ParameterKind::Float, -3, 7, 0.3f), 0.63f, -0x1.b67f9cp-1f, -0x1.b67fap-1f},
        {"skew 0.3 at 0.7", makeParameter(ParameterKind::Float, -3, 7, 0.3f), 0.7f, 0x1.74d2cp-5f, 0x1.74d3p-5f},
        {"skew 0.5 at 0.47", makeParameter(ParameterKind::Float, -3, 7, 0.5f), 0.47f, -0x1.94fdf4p-1f, -0x1.94fdfp-1f},
    };
    for (const auto& c : cases) {
        // A case where both ways agree could not tell them apart, so this stops the test if such a
        // row is added.
        ASSERT_NE(bitsOf(c.fused), bitsOf(c.unfused)) << c.what;
        EXPECT_EQ(bitsOf(c.parameter.toPlain(c.t)), bitsOf(c.fused)) << c.what;
    }
}

// min * powf(max / min, t) one way, logf(x / min) / logf(max / min) the other,
// to the last bit.
TEST(ParameterConversion, LogMappingIsExact) {
    // Both ranges cover two decades, so they have the same ratio of 100 and differ in the factor
    // min alone.
    const Parameter decades = makeParameter(ParameterKind::Float, 1, 100, 1, true);
    const Parameter release = makeParameter(ParameterKind::Float, 10, 1000, 1, true);
    const struct {
        Parameter parameter;
        float t;
        float plain;
    } toPlain[] = {{decades, 0.7f, 0x1.91e6dcp+4f},
                   {decades, 0.9f, 0x1.f8c40cp+5f},
                   {release, 0.5f, 100.0f},
                   {release, 0.3f, 0x1.3e7c5ap+5f},
                   {release, 0.9f, 0x1.3b7a88p+9f}};
    for (const auto& c : toPlain) {
        EXPECT_EQ(bitsOf(c.parameter.toPlain(c.t)), bitsOf(c.plain)) << c.parameter.min << " at " << c.t;
    }
    // A plain value need not survive storage: 70 reads back just below itself and 20 just above,
    // while 15 comes back exactly. Code that compares a stored value with the plain one it set
    // must allow for this.
    const struct {
        Parameter parameter;
        float plain;
        float t;
        float readBack;  // toPlain of t, as a cell holding t reads
    } toNormalized[] = {
        {release, 120.0f, 0x1.144538p-1f, 0x1.dffffep+6f},  // the release default reads back as 119.999992
        {release, 15.0f, 0x1.68a288p-4f, 15.0f},           {release, 70.0f, 0x1.b0b0bp-2f, 0x1.17fffep+6f},
        {release, 500.0f, 0x1.b2efb2p-1f, 0x1.f3fffep+8f}, {decades, 2.0f, 0x1.344134p-3f, 0x1.fffffep+0f},
        {decades, 20.0f, 0x1.4d104ep-1f, 0x1.400002p+4f},
    };
    for (const auto& c : toNormalized) {
        // The computed t is fed on to toPlain, so the second check follows the path a set and a
        // later read take.
        const float t = c.parameter.toNormalized(c.plain);
        EXPECT_EQ(bitsOf(t), bitsOf(c.t)) << c.plain;
        EXPECT_EQ(bitsOf(c.parameter.toPlain(t)), bitsOf(c.readBack)) << c.plain;
    }
}

// Eighths are exact in binary, so the loop hits 1.0 precisely and includes both ends. The
// tolerance covers the rounding of a root followed by a square.
TEST(ParameterConversion, SkewRoundTrips) {
    const Parameter skewed = makeParameter(ParameterKind::Float, 0.0f, 1.0f, 2.0f);
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) EXPECT_NEAR(skewed.toNormalized(skewed.toPlain(t)), t, 1e-6f);
}

struct TextCase {
    const char* what;
    Parameter parameter;
    float plain;
    const char* expected;
};

// Serves the same purpose as the PrintTo for ConversionCase.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

class DefaultText : public testing::TestWithParam<TextCase> {};

TEST_P(DefaultText, FormatsPlainValue) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.parameter.defaultText(c.plain), c.expected) << c.what;
}

// The range of -100 to 100 holds the values used in the table, so the number of decimals is what
// decides the text.
Parameter withDecimals(int decimals) {
    Parameter parameter = makeParameter(ParameterKind::Float, -100, 100);
    parameter.decimals = decimals;
    return parameter;
}

// A minus sign is dropped when the rounded number is zero: -0.04 with one decimal gives 0.0, while
// -0.06 gives -0.1. Int rounds halves away from zero, so -2.5 reads -3, where printf alone would
// round to the even -2. Choice rounds 1.4 to entry 1 and clamps 9 to the last entry; with no
// entries at all the text is empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DefaultText,
    testing::Values(TextCase{"float -40", withDecimals(1), -40.0f, "-40.0"},
                    TextCase{"negative zero after rounding", withDecimals(1), -0.04f, "0.0"},
                    TextCase{"negative zero, no decimals", withDecimals(0), -0.4f, "0"},
                    TextCase{"small negative kept", withDecimals(1), -0.06f, "-0.1"},
                    TextCase{"float 6", withDecimals(1), 6.0f, "6.0"},
                    TextCase{"int rounds half away", makeParameter(ParameterKind::Int, -10, 10), -2.5f, "-3"},
                    TextCase{"choice", makeChoices(3), 1.4f, "c1"},
                    TextCase{"choice clamps", makeChoices(3), 9.0f, "c2"},
                    TextCase{"choice without choices", makeChoices(0), 0.0f, ""},
                    TextCase{"bool on", makeParameter(ParameterKind::Bool, 0, 1), 0.5f, "On"},
                    TextCase{"bool off", makeParameter(ParameterKind::Bool, 0, 1), 0.4999f, "Off"}));

// With 80 decimals the text for 1 would be 82 characters long; it must be cut to 63.
TEST(DefaultTextLimits, NumericTextHoldsAtMost63Characters) {
    Parameter parameter = withDecimals(80);
    EXPECT_EQ(parameter.defaultText(1.0f).size(), 63u);
}

// A plug-in that records every parameterChanged call.
class RecordingPlugin : public mpc::Plugin {
public:
    void process(const mpc::ProcessContext&) override {}
    void parameterChanged(int32_t index, float plainValue) override { changes.push_back({index, plainValue}); }
    // Writes to text even when it returns false, so a caller that used the text without checking
    // the result would be caught.
    bool formatParameterValue(int32_t index, std::string& text, float plainValue) override {
        text = "hook";
        return index == customIndex && plainValue >= 0.0f;
    }
    struct Change {
        int32_t index;
        float plain;
    };
    std::vector<Change> changes;
    // With -1 the hook declines for every registered parameter until a test picks one.
    int32_t customIndex = -1;
};

class Setters : public testing::Test {
protected:
    // The parameters get indices 0 and 1, which makes 2 the first index out of range.
    void SetUp() override {
        intIndex = plugin.addParameter(makeParameter(ParameterKind::Int, 0, 10));
        floatIndex = plugin.addParameter(makeParameter(ParameterKind::Float, -40, 6));
    }
    RecordingPlugin plugin;
    int32_t intIndex = -1;
    int32_t floatIndex = -1;
};

// The cell keeps 3.7 of 10 as 0.37, and the rounding to 4 is done for the report alone. The stored
// position is therefore finer than the value the plug-in hears.
TEST_F(Setters, PlainValueIsStoredUnsnappedAndReportedRounded) {
    plugin.setParameterPlain(intIndex, 3.7f);
    EXPECT_FLOAT_EQ(plugin.getParameterNormalized(intIndex), 0.37f);
    ASSERT_EQ(plugin.changes.size(), 1u);
    EXPECT_EQ(plugin.changes[0].index, intIndex);
    EXPECT_EQ(plugin.changes[0].plain, 4.0f);
}

TEST_F(Setters, NormalisedValuesAreClamped) {
    plugin.setParameterNormalized(floatIndex, 1.5f);
    EXPECT_EQ(plugin.getParameterNormalized(floatIndex), 1.0f);
    plugin.setParameterNormalized(floatIndex, -0.2f);
    EXPECT_EQ(plugin.getParameterNormalized(floatIndex), 0.0f);
    // Infinity is clamped like any other value, unlike NaN. The cell is already 0 here and yet a
    // third change is counted below, so this setter reports even when nothing moved, unlike
    // setParameterPlainAndNotify.
    plugin.setParameterNormalized(floatIndex, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(plugin.getParameterNormalized(floatIndex), 0.0f);
    ASSERT_EQ(plugin.changes.size(), 3u);
    EXPECT_EQ(plugin.changes[0].plain, 6.0f);
    EXPECT_EQ(plugin.changes[1].plain, -40.0f);
}

// NaN has no place in the range, and clamping by comparisons can let it through, so the setters
// drop it without a report.
TEST_F(Setters, NanNeverReachesACell) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A start value away from both ends would show if NaN were turned into 0 or 1. The report of
    // this first call is then cleared, so that the list must stay empty.
    plugin.setParameterNormalized(floatIndex, 0.25f);
    plugin.changes.clear();
    plugin.setParameterNormalized(floatIndex, nan);
    plugin.setParameterPlain(floatIndex, nan);
    plugin.setParameterPlain(intIndex, nan);
    EXPECT_EQ(plugin.getParameterNormalized(floatIndex), 0.25f);
    EXPECT_TRUE(plugin.changes.empty());
}

// Covers a negative index, the first one past the end and one far beyond. Reading such an index
// gives 0 rather than failing.
TEST_F(Setters, OutOfRangeIndicesAreIgnored) {
    for (int32_t index : {-1, 2, 1000}) {
        plugin.setParameterNormalized(index, 0.5f);
        plugin.setParameterPlain(index, 0.5f);
        EXPECT_EQ(plugin.getParameterNormalized(index), 0.0f);
    }
    EXPECT_TRUE(plugin.changes.empty());
}

// parameterText asks the hook first and falls back to the default text when it returns false. At
// -6.5 the hook declines although its index matches, so the text stays -6.50; at 2 it accepts.
TEST_F(Setters, TextComesFromTheHookOnlyWhenItAccepts) {
    plugin.setParameterPlain(floatIndex, -6.5f);
    EXPECT_EQ(plugin.parameterText(floatIndex), "-6.50");
    plugin.customIndex = floatIndex;
    EXPECT_EQ(plugin.parameterText(floatIndex), "-6.50");  // hook declines negative values
    plugin.setParameterPlain(floatIndex, 2.0f);
    EXPECT_EQ(plugin.parameterText(floatIndex), "hook");
}

// The default is clamped on its way into the cell: 20 on a range of 0 to 10 is stored as 1 and -5
// as 0. Registering returns the new index and does not count as a change.
TEST(AddParameter, StoresClampedDefaultWithoutNotifying) {
    RecordingPlugin plugin;
    Parameter high = makeParameter(ParameterKind::Float, 0, 10);
    high.defaultValue = 20.0f;
    Parameter low = makeParameter(ParameterKind::Float, 0, 10);
    low.defaultValue = -5.0f;
    EXPECT_EQ(plugin.addParameter(high), 0);
    EXPECT_EQ(plugin.addParameter(low), 1);
    EXPECT_EQ(plugin.getParameterNormalized(0), 1.0f);
    EXPECT_EQ(plugin.getParameterNormalized(1), 0.0f);
    EXPECT_TRUE(plugin.changes.empty());
}

// The cells are held by pointer, so when the vector grows its pointers move but the cells stay. A
// reference to a cell therefore remains valid after later calls of addParameter.
TEST(AddParameter, CellsKeepTheirAddressesAsTheListGrows) {
    RecordingPlugin plugin;
    plugin.addParameter(makeParameter(ParameterKind::Float, 0, 1));
    const mpc::ParameterCell* first = plugin.paramValues[0].get();
    // Enough additions to make the vector reallocate, more than once in practice.
    for (int i = 0; i < 100; ++i) plugin.addParameter(makeParameter(ParameterKind::Float, 0, 1));
    EXPECT_EQ(plugin.paramValues[0].get(), first);
    // The two lists run in parallel: one index picks both the description and its cell.
    EXPECT_EQ(plugin.params.size(), plugin.paramValues.size());
}

// The choices are moved out of the caller's vector, which is left empty, so a caller that still
// needs the list must copy it first. The maximum is the last index, 3 - 1 = 2.
TEST(MakeChoiceParameter, TakesOverTheList) {
    std::vector<std::string> list = {"a", "b", "c"};
    const Parameter parameter = mpc::Plugin::makeChoiceParameter("id", "Name", list, 2);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(parameter.kind, ParameterKind::Choice);
    EXPECT_EQ(parameter.id, "id");
    EXPECT_EQ(parameter.name, "Name");
    EXPECT_EQ(parameter.unit, "");
    EXPECT_EQ(parameter.choices, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parameter.min, 0.0f);
    EXPECT_EQ(parameter.max, 2.0f);
    EXPECT_EQ(parameter.defaultValue, 2.0f);
    EXPECT_EQ(parameter.decimals, 2);
    EXPECT_TRUE(parameter.automatable);
    std::vector<std::string> none;
    // An empty list gives a maximum of 0 and not -1, so the range never runs backwards.
    EXPECT_EQ(mpc::Plugin::makeChoiceParameter("e", "E", none, 0).max, 0.0f);
}

}  // namespace

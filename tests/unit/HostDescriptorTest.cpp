// The 'MPcs' request: the JSON descriptor and the bulk value requests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tests/unit/ServicesTestPlugin.h"

namespace {

using namespace servicestest;
using Json = nlohmann::ordered_json;

using mpc::kDescribe;
using mpc::kGetPlainValues;
using mpc::kSetPlainValues;

// Asks for the descriptor through a slot that is deliberately misaligned.
std::string describe(mpc::Plugin& plugin) {
    // The extra byte lets the pointer start at storage + 1. The request has to write it bytewise
    // there, and the memcpy below reads it back without an unaligned load.
    uint8_t storage[sizeof(const char*) + 1] = {};
    const intptr_t length = plugin.sdkToolsRequest(kDescribe, storage + 1);
    const char* text;
    std::memcpy(&text, storage + 1, sizeof text);
    // The answer must point at the plug-in's own text for this thread, so the plug-in keeps
    // ownership and the caller frees nothing.
    EXPECT_EQ(text, plugin.descriptorJson.forThisThread().c_str());
    // The returned length leaves out the terminating zero. The text is then copied, so the result
    // outlives the plug-in.
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text));
    return std::string(text, static_cast<size_t>(length));
}

// A small fixed plug-in with at least one parameter of each kind. Its descriptor can be written
// out by hand, and its numbers are picked to show how floats are printed.
class TinyPlugin : public mpc::Plugin {
public:
    TinyPlugin() {
        name = "Tiny";
        vendor = "V";
        // Printed in decimal, this becomes 1094861636 in the expected text.
        uniqueId = 0x41424344;
        version = 1001;
        numInputs = 2;
        numOutputs = 1;
        mpc::Parameter gain = makeParameter(mpc::ParameterKind::Float, "gain", "Gain", "dB", -40.0f, 6.0f, -9.0f);
        // Only this parameter and "fine" set their decimals. The others show the default of 2 in
        // the expected text.
        gain.decimals = 1;
        addParameter(gain);
        std::vector<std::string> choices = {"A", "B", "C"};
        addParameter(makeChoiceParameter("mode", "Mode", choices, 1));
        // These limits exercise the number format of nine significant digits: 0.1f prints as
        // 0.100000001, 1e9f as 1e+09 and 1e-5f as 9.99999975e-06. The default lies below the
        // minimum and is still reported as given.
        mpc::Parameter fine = makeParameter(mpc::ParameterKind::Float, "fine", "Fine", "", 0.1f, 1e9f, 1e-5f);
        fine.skew = 0.5f;
        fine.log = true;
        fine.decimals = 3;
        addParameter(fine);
        addParameter(makeParameter(mpc::ParameterKind::Int, "n", "N", "", 0.0f, 10.0f, 3.0f));
        addParameter(makeParameter(mpc::ParameterKind::Bool, "on", "On", "", 0.0f, 1.0f, 1.0f));
        // Three values for five parameters, and none for P2: the descriptor lists what a program
        // holds and does not pad it to the parameter count.
        programs.push_back({"P1", {-9.0f, 2.0f, 0.1f}});
        programs.push_back({"P2", {}});
    }
    void process(const mpc::ProcessContext&) override {}
};

// Compares the whole text, so key order, spacing and number format are all pinned. A change to the
// descriptor's layout has to be made in this string too.
TEST(HostDescriptor, TextIsExact) {
    TinyPlugin plugin;
    EXPECT_EQ(describe(plugin),
              "{\"sdkTools\":1,\"name\":\"Tiny\",\"vendor\":\"V\",\"uniqueId\":1094861636,\"version\":1001,"
              "\"isInstrument\":false,\"mpe\":false,\"numInputs\":2,\"numOutputs\":1,\"params\":["
              "{\"index\":0,\"id\":\"gain\",\"name\":\"Gain\",\"unit\":\"dB\",\"kind\":\"float\",\"min\":-40,"
              "\"max\":6,\"default\":-9,\"skew\":1,\"log\":false,\"decimals\":1,\"choices\":[]},"
              "{\"index\":1,\"id\":\"mode\",\"name\":\"Mode\",\"unit\":\"\",\"kind\":\"choice\",\"min\":0,"
              "\"max\":2,\"default\":1,\"skew\":1,\"log\":false,\"decimals\":2,\"choices\":[\"A\",\"B\",\"C\"]},"
              "{\"index\":2,\"id\":\"fine\",\"name\":\"Fine\",\"unit\":\"\",\"kind\":\"float\",\"min\":0.100000001,"
              "\"max\":1e+09,\"default\":9.99999975e-06,\"skew\":0.5,\"log\":true,\"decimals\":3,\"choices\":[]},"
              "{\"index\":3,\"id\":\"n\",\"name\":\"N\",\"unit\":\"\",\"kind\":\"int\",\"min\":0,"
              "\"max\":10,\"default\":3,\"skew\":1,\"log\":false,\"decimals\":2,\"choices\":[]},"
              "{\"index\":4,\"id\":\"on\",\"name\":\"On\",\"unit\":\"\",\"kind\":\"bool\",\"min\":0,"
              "\"max\":1,\"default\":1,\"skew\":1,\"log\":false,\"decimals\":2,\"choices\":[]}"
              "],\"programs\":[{\"name\":\"P1\",\"values\":[-9,2,0.100000001]},{\"name\":\"P2\",\"values\":[]}]}");
}

TEST(HostDescriptor, StringsEscapeOnlyQuotesBackslashesAndControlBytes) {
    TinyPlugin plugin;
    // The literal is split because a hex escape takes every hex digit that follows: \x01 directly
    // before d would be read as \x01d.
    plugin.params[0].name =
        "q\"b\\t\tn\nc\x01"
        "d\x1f"
        "e\x7f\xc3\xa9/";
    // A null vendor has to come out as an empty JSON string.
    plugin.vendor = nullptr;
    const std::string text = describe(plugin);
    EXPECT_NE(text.find("\"name\":\"q\\\"b\\\\t\\u0009n\\u000ac\\u0001d\\u001fe\x7f\xc3\xa9/\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"vendor\":\"\","), std::string::npos) << text;
}

TEST(HostDescriptor, UniqueIdIsUnsignedAndMpeFollowsTheRole) {
    ServicesTestPlugin withMpe;
    const std::string text = describe(withMpe);
    // 4294967294 is -2 read as an unsigned 32-bit number. The commas on both sides make sure that
    // the whole member matches and not just part of a longer number.
    EXPECT_NE(text.find(",\"uniqueId\":4294967294,"), std::string::npos);
    EXPECT_NE(text.find(",\"mpe\":true,"), std::string::npos);
    ServicesTestPlugin withoutMpe(false);
    EXPECT_NE(describe(withoutMpe).find(",\"mpe\":false,"), std::string::npos);
}

// Parses the descriptor and checks every member against the plug-in's own tables.
void expectDescriptorMatches(mpc::Plugin& plugin) {
    const std::string text = describe(plugin);
    Json json;
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_NO_THROW(json = Json::parse(text)) << text;
    // ordered_json keeps members in the order of the text, so these comparisons check key order as
    // well as presence. The default json type would sort the keys.
    std::vector<std::string> topKeys;
    for (auto it = json.begin(); it != json.end(); ++it) topKeys.push_back(it.key());
    EXPECT_EQ(topKeys, (std::vector<std::string>{"sdkTools", "name", "vendor", "uniqueId", "version", "isInstrument",
                                                 "mpe", "numInputs", "numOutputs", "params", "programs"}));
    EXPECT_EQ(json["sdkTools"], 1);
    EXPECT_EQ(json["name"], plugin.name);
    EXPECT_EQ(json["vendor"], plugin.vendor);
    EXPECT_EQ(json["uniqueId"].get<uint32_t>(), static_cast<uint32_t>(plugin.uniqueId));
    EXPECT_EQ(json["version"], plugin.version);
    EXPECT_EQ(json["isInstrument"], plugin.isInstrument);
    EXPECT_EQ(json["mpe"], plugin.mpeEnabledParam >= 0);
    EXPECT_EQ(json["numInputs"], plugin.numInputs);
    EXPECT_EQ(json["numOutputs"], plugin.numOutputs);

    // Indexed by the numeric value of ParameterKind, so the order here has to follow that enum.
    const char* kinds[] = {"float", "int", "bool", "choice"};
    // Has to stop on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(json["params"].size(), plugin.params.size());
    for (size_t i = 0; i < plugin.params.size(); ++i) {
        const Json& entry = json["params"][i];
        const mpc::Parameter& p = plugin.params[i];
        std::vector<std::string> keys;
        for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"index", "id", "name", "unit", "kind", "min", "max", "default",
                                                  "skew", "log", "decimals", "choices"}));
        EXPECT_EQ(entry["index"], i);
        EXPECT_EQ(entry["id"], p.id);
        EXPECT_EQ(entry["name"], p.name);
        EXPECT_EQ(entry["unit"], p.unit);
        EXPECT_EQ(entry["kind"], kinds[static_cast<int>(p.kind)]);
        // Nine significant digits are enough to restore a float exactly. The text is parsed as
        // double and narrowed, and the result can then be compared with == instead of a tolerance:
        // 0.100000001 gives back 0.1f.
        EXPECT_EQ(static_cast<float>(entry["min"].get<double>()), p.min) << p.id;
        EXPECT_EQ(static_cast<float>(entry["max"].get<double>()), p.max) << p.id;
        EXPECT_EQ(static_cast<float>(entry["default"].get<double>()), p.defaultValue) << p.id;
        EXPECT_EQ(static_cast<float>(entry["skew"].get<double>()), p.skew) << p.id;
        EXPECT_EQ(entry["log"], p.log);
        EXPECT_EQ(entry["decimals"], p.decimals);
        EXPECT_EQ(entry["choices"].get<std::vector<std::string>>(), p.choices);
    }
    ASSERT_EQ(json["programs"].size(), plugin.programs.size());
    for (size_t k = 0; k < plugin.programs.size(); ++k) {
        EXPECT_EQ(json["programs"][k]["name"], plugin.programs[k].name);
        std::vector<float> values;
        for (const Json& v : json["programs"][k]["values"]) values.push_back(static_cast<float>(v.get<double>()));
        EXPECT_EQ(values, plugin.programs[k].values);
    }
}

TEST(HostDescriptor, ParsesAsJsonAndMatchesTheTestPlugin) {
    ServicesTestPlugin plugin;
    expectDescriptorMatches(plugin);
}

// A second request on the same thread must answer with the same pointer and length, so a pointer
// taken from the first request still refers to the current text.
TEST(HostDescriptor, RepeatedRequestReusesTheText) {
    ServicesTestPlugin plugin;
    const char* first = nullptr;
    const intptr_t firstLength = plugin.sdkToolsRequest(kDescribe, &first);
    const char* second = nullptr;
    const intptr_t secondLength = plugin.sdkToolsRequest(kDescribe, &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstLength, secondLength);
    EXPECT_EQ(second[secondLength], '\0');
}

TEST(HostDescriptor, NullDataAndUnknownRequestsAnswerZero) {
    ServicesTestPlugin plugin;
    for (intptr_t request : {kDescribe, kSetPlainValues, kGetPlainValues})
        EXPECT_EQ(plugin.sdkToolsRequest(request, nullptr), 0);
    // A known fill pattern, so that any write by an unknown request shows up in the comparison
    // after the loop.
    std::vector<uint8_t> buffer(256, 0x5a);
    for (intptr_t request : {intptr_t{0}, intptr_t{4}, intptr_t{-1}}) {
        EXPECT_EQ(plugin.sdkToolsRequest(request, buffer.data()), 0) << request;
    }
    EXPECT_EQ(buffer, std::vector<uint8_t>(256, 0x5a));
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(plugin.resetRequested());
    // A describe request with nowhere to put the pointer must not even build the text.
    EXPECT_TRUE(plugin.descriptorJson.forThisThread().empty());
}

// Request 2's input, one byte past an aligned address.
std::vector<uint8_t> setAllInput(int32_t count, const std::vector<float>& values) {
    // Layout: one padding byte, the 32-bit count, then the packed floats. Thirteen values take 1 +
    // 4 + 52 = 57 bytes. The count is passed separately from the values so that a test can make
    // the two disagree.
    std::vector<uint8_t> bytes(1 + sizeof count + sizeof(float) * values.size());
    std::memcpy(bytes.data() + 1, &count, sizeof count);
    std::memcpy(bytes.data() + 1 + sizeof count, values.data(), sizeof(float) * values.size());
    return bytes;
}

TEST(HostDescriptor, SetAllRefusesAWrongCount) {
    ServicesTestPlugin plugin;
    const auto before = parameterBits(plugin);
    for (int32_t count : {kNumTestParams - 1, kNumTestParams + 1, 0, -1}) {
        // The buffer holds one float more than the plug-in has parameters, so even the largest
        // count tried here describes data that is really there. The refusal must come from the
        // count alone.
        auto input = setAllInput(count, std::vector<float>(kNumTestParams + 1, 1.0f));
        EXPECT_EQ(plugin.sdkToolsRequest(kSetPlainValues, input.data() + 1), 0) << count;
    }
    // A refused request is all or nothing: no value, no change record and no reset.
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(plugin.resetRequested());
}

TEST(HostDescriptor, SetAllThenGetAllGivesTheValuesBackInRange) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    plugin.setParameterPlain(kKeepMpe, 1.0f);  // keep groups do not apply here
    // Drops the records made by the setup above, so the change count below belongs to the bulk
    // request alone.
    plugin.clearRecords();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    //                          gain    keep1 keep2 mode  voices mpe   zone  members bend  cutoff  mix  shape long
    const std::vector<float> given = {100.0f, 1.0f,  0.7f,   3.4f, 7.6f, 1.0f, 1.0f,
                                      5.0f,   24.0f, 440.0f, nan,  0.5f, -3.0f};
    // 100 is limited to 12 and -3 to 0, the stepped parameters round (0.7 to 1, 3.4 to 3, 7.6 to
    // 8), and the NaN leaves the mix at 50.
    const std::vector<float> wanted = {12.0f, 1.0f,  1.0f,   3.0f,  8.0f, 1.0f, 1.0f,
                                       5.0f,  24.0f, 440.0f, 50.0f, 0.5f, 0.0f};
    auto input = setAllInput(kNumTestParams, given);
    // The answer is the full count although one value is refused. Only the change records, one
    // fewer than the parameters, show the refusal.
    EXPECT_EQ(plugin.sdkToolsRequest(kSetPlainValues, input.data() + 1), kNumTestParams);
    EXPECT_TRUE(plugin.resetRequested());
    EXPECT_TRUE(scripted.requests.empty());
    EXPECT_EQ(plugin.changes.size(), static_cast<size_t>(kNumTestParams - 1)) << "the NaN is refused";
    EXPECT_FALSE(std::isnan(plugin.getParameterNormalized(kMix)));

    // One padding byte, the floats, then four guard bytes. The last guard byte is checked at the
    // end to catch a write far past the values.
    std::vector<uint8_t> output(1 + sizeof(float) * kNumTestParams + 4, 0xee);
    EXPECT_EQ(plugin.sdkToolsRequest(kGetPlainValues, output.data() + 1), kNumTestParams);
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        float value;
        std::memcpy(&value, output.data() + 1 + sizeof(float) * static_cast<size_t>(i), sizeof value);
        // The tolerance grows with the value, about 0.44 at 440 and 0.001 at 0. The next check is
        // exact: the bulk read must agree with the single getter to the last bit.
        EXPECT_NEAR(value, wanted[static_cast<size_t>(i)], 1e-3f * (1.0f + std::fabs(wanted[static_cast<size_t>(i)])))
            << i;
        EXPECT_EQ(value, plugin.getParameterPlain(i)) << i;
    }
    EXPECT_EQ(output.back(), 0xee);
}

class EmptyPlugin : public mpc::Plugin {
public:
    void process(const mpc::ProcessContext&) override {}
};

TEST(HostDescriptor, PluginWithoutParameters) {
    EmptyPlugin plugin;
    uint8_t buffer[8] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
    EXPECT_EQ(plugin.sdkToolsRequest(kGetPlainValues, buffer), 0);
    EXPECT_EQ(buffer[0], 0xee);
    // One value for a plug-in without parameters is a wrong count, so nothing is reset.
    int32_t one = 1;
    std::memcpy(buffer, &one, sizeof one);
    EXPECT_EQ(plugin.sdkToolsRequest(kSetPlainValues, buffer), 0);
    EXPECT_FALSE(plugin.resetRequested());
    // Zero is the right count here and is accepted. The answer is 0 in both cases, so only the
    // reset request tells success from refusal.
    int32_t zero = 0;
    std::memcpy(buffer, &zero, sizeof zero);
    EXPECT_EQ(plugin.sdkToolsRequest(kSetPlainValues, buffer), 0);
    EXPECT_TRUE(plugin.resetRequested());
    const std::string text = describe(plugin);
    EXPECT_NE(text.find(",\"params\":[],\"programs\":[]}"), std::string::npos) << text;
}

TEST(HostDescriptor, TundrixOpeningMembersAndEmptyProgramList) {
    tundrix::TUNDRIX plugin;
    const std::string text = describe(plugin);
    const std::string opening = "{\"sdkTools\":1,\"name\":\"TUNDRIX\",\"vendor\":\"Vazuved\",\"uniqueId\":" +
                                std::to_string(static_cast<uint32_t>(tundrix::kUniqueId)) +
                                ",\"version\":1001,\"isInstrument\":true,\"mpe\":false,\"numInputs\":0,"
                                "\"numOutputs\":4,\"params\":[{\"index\":0,\"id\":\"level\",\"name\":\"Kick Level\","
                                "\"unit\":\"dB\",\"kind\":\"float\",\"min\":-40,\"max\":6,\"default\":-9,\"skew\":1,"
                                "\"log\":false,\"decimals\":1,\"choices\":[]}";
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    const std::string closing = "],\"programs\":[]}";
    // Without this stop, a text shorter than the closing would make the unsigned subtraction below
    // wrap around.
    ASSERT_GE(text.size(), closing.size());
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    expectDescriptorMatches(plugin);
}

}  // namespace

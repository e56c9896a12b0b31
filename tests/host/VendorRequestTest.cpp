// The vendor-specific requests of the mpc host family through the built
// module: the JSON descriptor and bulk plain values ('MPcs'), and the MPE
// settings ('MPEs') that this instrument does not support.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tests/support/Parameters.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;
using nlohmann::json;

// Each test sends vendor requests to a fresh instance and checks the answers against what the
// ordinary dispatcher and the parameters report. The fixture wraps the descriptor, the bulk write
// and the bulk read; the tests take ranges and defaults from the parsed descriptor and work out
// the normalised value that getParameter should then return. Buffers are either sized exactly or
// prefilled with a guard byte, so that access beyond the agreed layout can be noticed. Requests
// that must be refused are judged by a result of 0 and by parameters and buffers that stay as they
// were.
constexpr int32_t kNumParams = tundrix::kNumParams;
// Put into buffers before a call; a byte that holds something else afterwards has been written to.
constexpr unsigned char kGuard = 0xAB;

std::string dispatcherText(Instance& instance, int32_t opcode, int32_t index) {
    // Zeroed first, so an opcode that writes nothing yields an empty string.
    char text[128] = {};
    instance.call(opcode, index, 0, text);
    return text;
}

std::vector<uint32_t> parameterBits(Instance& instance) {
    return testsupport::parameterBits(kNumParams, [&instance](int32_t i) { return instance.getParameter(i); });
}

// The ids in the order the state chunk stores them.
std::vector<std::string> chunkIds(Instance& instance) {
    void* address = nullptr;
    // The module hands out a pointer to its own data here. The ids are copied into strings, so the
    // list does not depend on how long that data lives.
    const intptr_t size = instance.call(effGetChunk, 0, 0, &address);
    std::vector<std::string> ids;
    // With 12 bytes or fewer there is no entry after the header. The check also keeps the unsigned
    // subtraction in the loop below from wrapping round.
    if (size <= 12 || address == nullptr) return ids;
    const auto* bytes = static_cast<const uint8_t*>(address);
    // Starts behind the 12-byte header and stops before the 4-byte extra size. An id of 5 bytes at
    // offset 12 has its text at 13 to 17 and its two values at 18 to 25, so the next entry starts
    // at 26.
    for (size_t at = 12; at + 1 < static_cast<size_t>(size) - 4;) {
        const size_t length = bytes[at];
        ids.emplace_back(reinterpret_cast<const char*>(bytes + at + 1), length);
        at += 1 + length + 8;
    }
    return ids;
}

// The normalised value a host works out from the descriptor for a plain value.
double normalizedFor(const json& p, double plain) {
    const double min = p["min"];
    const double max = p["max"];
    // Equal ratios take equal distances: in a range of 20 to 20000, the value 200 lies at ln 10 /
    // ln 1000, one third, where the linear formula would give about 0.009. This needs min and max
    // above 0.
    if (p["log"].get<bool>()) return std::log(plain / min) / std::log(max / min);
    return (plain - min) / (max - min);
}

class VendorRequests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(instance.effect, nullptr); }

    // Request 1; the slot is pointer-sized, and nothing past it may be written.
    json describe(intptr_t* lengthOut = nullptr, const char** textOut = nullptr) {
        // The 8 bytes after the pointer are there only to reveal a write that goes too far.
        unsigned char slot[sizeof(const char*) + 8];
        std::memset(slot, kGuard, sizeof slot);
        const intptr_t length = instance.call(effVendorSpecific, kSdkToolsRequest, kDescribe, slot);
        for (size_t i = sizeof(const char*); i < sizeof slot; ++i) EXPECT_EQ(slot[i], kGuard) << "slot byte " << i;
        const char* text = nullptr;
        // Copied rather than read through a cast, because a byte array need not be aligned for a
        // pointer.
        std::memcpy(&text, slot, sizeof text);
        // Both outputs are set before the check below, so the caller sees what came back even when
        // there is no descriptor.
        if (lengthOut != nullptr) *lengthOut = length;
        if (textOut != nullptr) *textOut = text;
        if (length <= 0 || text == nullptr) {
            ADD_FAILURE() << "no descriptor";
            // A null JSON value lets the caller go on to its own checks, where is_object() is
            // false.
            return json();
        }
        // The length leaves out the terminator, but the text must have one.
        EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
        return json::parse(text, text + length);
    }

    // The count is sent as given and not taken from the vector, so a test can announce a wrong
    // number. The layout is a 4-byte count followed by the floats: three values make 16 bytes.
    intptr_t setAll(const std::vector<float>& plain, int32_t count) {
        const size_t bytes = sizeof(int32_t) + plain.size() * sizeof(float);
        // Allocated to the exact size, so that a memory checker can catch a read past the last
        // value.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes]);
        std::memcpy(data.get(), &count, sizeof count);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // 0 bytes.
        if (!plain.empty()) std::memcpy(data.get() + sizeof count, plain.data(), plain.size() * sizeof(float));
        return instance.call(effVendorSpecific, kSdkToolsRequest, kSetPlainValues, data.get());
    }

    std::vector<float> getAll() {
        // No count precedes the values in this direction; the number of values comes back as the
        // result.
        std::unique_ptr<float[]> data(new float[kNumParams]);
        EXPECT_EQ(instance.call(effVendorSpecific, kSdkToolsRequest, kGetPlainValues, data.get()), kNumParams);
        return std::vector<float>(data.get(), data.get() + kNumParams);
    }

    // Declared ahead of the instance, so it is constructed first and destroyed last.
    ScriptedHost scripted;
    Instance instance;
};

TEST_F(VendorRequests, DescriptorAgreesWithTheRecordAndTheDispatcher) {
    const json d = describe();
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["sdkTools"], 1);
    EXPECT_EQ(d["name"], dispatcherText(instance, effGetEffectName, 0));
    EXPECT_EQ(d["vendor"], dispatcherText(instance, effGetVendorString, 0));
    // Compared as unsigned, so that an id with its top bit set matches as well.
    EXPECT_EQ(d["uniqueId"].get<uint32_t>(), static_cast<uint32_t>(instance.effect->uniqueID));
    EXPECT_EQ(d["version"], instance.effect->version);
    EXPECT_EQ(d["isInstrument"], true);
    EXPECT_EQ(d["mpe"], false);
    EXPECT_EQ(d["numInputs"], instance.effect->numInputs);
    EXPECT_EQ(d["numOutputs"], instance.effect->numOutputs);
    EXPECT_TRUE(d["programs"].is_array() && d["programs"].empty());

    const json& params = d["params"];
    // Has to hold before the loops below index the array by parameter number.
    ASSERT_EQ(params.size(), static_cast<size_t>(instance.effect->numParams));
    const std::vector<std::string> savedIds = chunkIds(instance);
    ASSERT_EQ(savedIds.size(), params.size());
    std::set<std::string> ids;
    for (int32_t i = 0; i < kNumParams; ++i) {
        const json& p = params[static_cast<size_t>(i)];
        SCOPED_TRACE("parameter " + std::to_string(i));
        EXPECT_EQ(p["index"], i);
        // Ties the descriptor to the saved state: the same ids in the same order.
        EXPECT_EQ(p["id"], savedIds[static_cast<size_t>(i)]);
        EXPECT_TRUE(ids.insert(p["id"].get<std::string>()).second) << "ids are unique";
        EXPECT_EQ(p["name"], dispatcherText(instance, effGetParamName, i));
        EXPECT_EQ(p["unit"], dispatcherText(instance, effGetParamLabel, i));

        VstParameterProperties properties;
        // The flags and limits are read only if the call reports that it filled them in.
        ASSERT_EQ(instance.call(effGetParameterProperties, i, 0, &properties), 1);
        const std::string kind = p["kind"];
        const json& choices = p["choices"];
        // Each kind has its own form in the properties: a switch for bool, an integer range with
        // integer steps for choice and int, and no flags for float.
        if (kind == "bool") {
            EXPECT_EQ(properties.flags, kVstParameterIsSwitch);
        } else if (kind == "choice" || kind == "int") {
            EXPECT_EQ(properties.flags, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
            EXPECT_EQ(properties.minInteger, p["min"].get<int32_t>());
            EXPECT_EQ(properties.maxInteger, p["max"].get<int32_t>());
        } else {
            EXPECT_EQ(kind, "float");
            EXPECT_EQ(properties.flags, 0);
        }
        if (kind != "choice") {
            EXPECT_TRUE(choices.empty());
        }
        // The value a fresh instance holds is the declared default.
        EXPECT_NEAR(instance.getParameter(i), normalizedFor(p, p["default"].get<double>()), 1e-6);
    }
    // Each listed choice is what the display shows at its position.
    for (int32_t i = 0; i < kNumParams; ++i) {
        const json& p = params[static_cast<size_t>(i)];
        if (p["kind"] != "choice") continue;
        const json& choices = p["choices"];
        // One choice for each whole number from 0 to max.
        ASSERT_EQ(choices.size(), p["max"].get<size_t>() + 1) << i;
        for (size_t k = 0; k < choices.size(); ++k) {
            // The display shows the current value, so the parameter is moved first. Four choices
            // sit at 0, 1/3, 2/3 and 1. This overwrites the defaults, which is why they are
            // checked in the earlier loop.
            instance.setParameter(i, static_cast<float>(k) / static_cast<float>(choices.size() - 1));
            EXPECT_EQ(choices[k], dispatcherText(instance, effGetParamDisplay, i)) << i << " choice " << k;
        }
    }
}

TEST_F(VendorRequests, DescriptorIsRebuiltInPlace) {
    intptr_t firstLength = 0;
    intptr_t secondLength = 0;
    const char* firstText = nullptr;
    const char* secondText = nullptr;
    describe(&firstLength, &firstText);
    describe(&secondLength, &secondText);
    EXPECT_EQ(firstLength, secondLength);
    // Compares the addresses, not the text: a host that kept the first pointer still points at the
    // current descriptor.
    EXPECT_EQ(firstText, secondText);
}

TEST_F(VendorRequests, PlainValuesRoundTripAndAreClamped) {
    // A copy, because a reference into the temporary descriptor would dangle after this statement.
    const json params = describe()["params"];
    ASSERT_EQ(params.size(), static_cast<size_t>(kNumParams));
    const struct {
        const char* what;
        double position;  // within the range for 0..1, beyond it otherwise
    } cases[] = {{"inside", 0.7}, {"above", 3.0}, {"below", -2.0}, {"at the top", 1.0}};
    for (const auto& c : cases) {
        std::vector<float> written(kNumParams);
        std::vector<float> expected(kNumParams);
        for (size_t i = 0; i < params.size(); ++i) {
            const json& p = params[i];
            const double min = p["min"];
            const double max = p["max"];
            // The position is linear in plain units, for logarithmic parameters too. For a range
            // of 0 to 10, position 0.7 gives 7, 3.0 gives 30 and -2.0 gives -20.
            double value = min + c.position * (max - min);
            // Rounding 0.7 would turn a bool into 1, which may be its default already, and a write
            // that did nothing would then go unnoticed.
            const bool whole = p["kind"] != "float";
            // Bool and Choice take whole numbers; a Bool goes to the side it is not on by default.
            if (whole)
                value = p["kind"] == "bool" && c.position > 0.0 && c.position < 1.0 ? 1.0 - p["default"].get<double>()
                                                                                    : std::round(value);
            written[i] = static_cast<float>(value);
            // Only the expectation is clamped; the value written stays out of range, so that the
            // module has to limit it: 30 becomes 10 and -20 becomes 0.
            expected[i] = static_cast<float>(std::fmin(max, std::fmax(min, value)));
        }
        // Values out of range are limited, not refused, so the full count comes back in every
        // case.
        EXPECT_EQ(setAll(written, kNumParams), kNumParams) << c.what;
        const std::vector<float> readBack = getAll();
        for (size_t i = 0; i < params.size(); ++i) {
            const json& p = params[i];
            if (p["kind"] == "float") {
                const double range = p["max"].get<double>() - p["min"].get<double>();
                // The tolerance grows with the range: one that is 20000 wide allows an error of
                // 0.2. Whole-number kinds must match exactly.
                EXPECT_NEAR(readBack[i], expected[i], 1e-5 * range) << c.what << ", parameter " << i;
            } else {
                EXPECT_EQ(readBack[i], expected[i]) << c.what << ", parameter " << i;
            }
            // The normalised view has to follow the bulk write as well, and it starts from the
            // clamped value.
            EXPECT_NEAR(instance.getParameter(static_cast<int32_t>(i)), normalizedFor(p, expected[i]), 1e-5)
                << c.what << ", parameter " << i;
        }
    }
}

TEST_F(VendorRequests, WriteWithTheWrongCountChangesNothing) {
    const std::vector<uint32_t> before = parameterBits(instance);
    for (int32_t count : {kNumParams - 1, kNumParams + 1, 0, -1}) {
        // For counts of 0 and -1 only the 4-byte count is sent, so the module must judge the count
        // before it touches a value.
        const std::vector<float> values(static_cast<size_t>(count > 0 ? count : 0), 0.0f);
        EXPECT_EQ(setAll(values, count), 0) << count;
        // Checked after each count, so a write that was applied in part before being refused would
        // show.
        EXPECT_EQ(parameterBits(instance), before) << count;
    }
}

TEST_F(VendorRequests, UnknownOrEmptyRequestsAnswerZero) {
    unsigned char data[256];
    std::memset(data, kGuard, sizeof data);
    for (intptr_t request : {intptr_t{0}, intptr_t{4}, intptr_t{-1}}) {
        EXPECT_EQ(instance.call(effVendorSpecific, kSdkToolsRequest, request, data), 0) << request;
    }
    // Known requests this time, but with nowhere to read from or write to.
    for (intptr_t request : {kDescribe, kSetPlainValues, kGetPlainValues}) {
        EXPECT_EQ(instance.call(effVendorSpecific, kSdkToolsRequest, request, nullptr), 0);
    }
    // None of the unknown requests wrote into the buffer. ASSERT stops at the first changed byte
    // instead of reporting up to 256 of them.
    for (unsigned char byte : data) ASSERT_EQ(byte, kGuard);
}

TEST_F(VendorRequests, NoMpeSupport) {
    char mpe[] = "MPE";
    char settings[] = "mpcMPESettings";
    EXPECT_EQ(instance.call(effCanDo, 0, 0, mpe), 0);
    EXPECT_EQ(instance.call(effCanDo, 0, 0, settings), 0);

    // A well-formed write that would switch MPE on, to an upper zone of five channels.
    unsigned char record[64];
    std::memset(record, 0, sizeof record);
    const int32_t fields[] = {64, 1, 1, 1, 10, 14, 24};
    // The seven fields fill the first 28 bytes; the other 36 stay zero.
    std::memcpy(record, fields, sizeof fields);
    unsigned char before[sizeof record];
    // Kept for comparison, since a refused read must leave the host's record alone just as a
    // refused write does.
    std::memcpy(before, record, sizeof record);
    const std::vector<uint32_t> values = parameterBits(instance);
    for (intptr_t request : {kReadMpeSettings, kWriteMpeSettings}) {
        EXPECT_EQ(instance.call(effVendorSpecific, kMpeSettingsRequest, request, record), 0) << request;
        EXPECT_EQ(std::memcmp(record, before, sizeof record), 0) << request;
        EXPECT_EQ(instance.call(effVendorSpecific, kMpeSettingsRequest, request, nullptr), 0) << request;
    }
    EXPECT_EQ(parameterBits(instance), values);
    // The refused requests must not reach the host as parameter automation either.
    EXPECT_EQ(scripted.count(audioMasterAutomate), 0);
}

}  // namespace

// Saving and restoring an instance as a host does, the single program, and
// which host requests make the next block start from a reset.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

// The fixture moves one instance off its defaults and keeps its saved chunk, and the tests then
// hand that chunk, whole, cut or altered, to other instances and compare parameters by bit
// pattern. The last test stands apart from the fixture: it plays a hit twice, once without and
// once with a host request in between, and tells from the audio of the following block whether the
// request caused a reset.
constexpr int32_t kNumParams = tundrix::kNumParams;

// Comparing the copied bits is stricter than comparing floats: 0.0f and -0.0f differ, and a NaN
// equals itself.
std::vector<uint32_t> parameterBits(Instance& instance) {
    std::vector<uint32_t> bits(kNumParams);
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float value = instance.getParameter(i);
        std::memcpy(&bits[static_cast<size_t>(i)], &value, sizeof value);
    }
    return bits;
}

// Moves every parameter off its default.
void setNonDefaultValues(Instance& instance) {
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float before = instance.getParameter(i);
        // Low values go near the top and high ones near the bottom: parameter 10 moves from 0.2 to
        // 0.8, or from 0.7 to 0.2. The step of 0.01 per index requests different values for
        // neighbours, so that mixed-up entries can show.
        const float value = before < 0.5f ? 0.9f - 0.01f * static_cast<float>(i) : 0.1f + 0.01f * static_cast<float>(i);
        instance.setParameter(i, value);
        ASSERT_NE(instance.getParameter(i), before) << i;
    }
}

// A heap copy of exactly length bytes, so that a read past the end is caught.
intptr_t restoreFrom(Instance& instance, const std::vector<uint8_t>& chunk, size_t length) {
    // A length of 0 still gives a non-null pointer, so an empty chunk is a different case from a
    // null one.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
    std::memcpy(copy.get(), chunk.data(), length);
    // The copy is freed on return, so the module has to take what it needs during the call.
    return instance.call(effSetChunk, 0, static_cast<intptr_t>(length), copy.get());
}

// The chunk's size by its layout: magic, version and count, each parameter's
// id (a length byte and its bytes) with its two values, then the extra
// block's size and the instrument's empty extra block.
intptr_t chunkSizeOf(Instance& instance) {
    // An id of 6 bytes, for example, adds 1 + 6 + 8 = 15 bytes to these 16.
    intptr_t size = 12 + 4;
    for (const host::ParameterInfo& p : instance.describe().params) size += 1 + static_cast<intptr_t>(p.id.size()) + 8;
    return size;
}

class State : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(source.effect, nullptr);
        setNonDefaultValues(source);
        // Taken after the values have moved; a chunk of defaults could not show whether a restore
        // did anything.
        saved = source.getChunk(false);
        chunkSize = chunkSizeOf(source);
        entriesEnd = chunkSize - 4;
    }
    ScriptedHost scripted;
    Instance source;
    std::vector<uint8_t> saved;
    intptr_t chunkSize = 0;
    // The chunk ends with a 4-byte extra size; without it the chunk is still whole.
    intptr_t entriesEnd = 0;
};

TEST_F(State, RestoreIntoAFreshInstanceGivesBackEveryValueBitForBit) {
    // The size worked out from the descriptor has to match the real chunk, or the cut positions
    // derived from it would be wrong.
    ASSERT_EQ(saved.size(), static_cast<size_t>(chunkSize));
    Instance fresh;
    ASSERT_NE(fresh.effect, nullptr);
    // Without this difference the comparison after the restore would pass even if nothing were
    // restored.
    EXPECT_NE(parameterBits(fresh), parameterBits(source));
    EXPECT_EQ(restoreFrom(fresh, saved, saved.size()), 1);
    EXPECT_EQ(parameterBits(fresh), parameterBits(source));
    EXPECT_EQ(fresh.getChunk(false), saved);
}

TEST_F(State, DamagedChunksAreRefusedAndChangeNothing) {
    ASSERT_EQ(saved.size(), static_cast<size_t>(chunkSize));
    Instance target;
    ASSERT_NE(target.effect, nullptr);
    const std::vector<uint32_t> defaults = parameterBits(target);

    // The longest cut lacks just the last byte of the last entry. One target takes all the cuts,
    // so a value applied before the refusal would show up at once.
    for (size_t length = 0; length < static_cast<size_t>(entriesEnd); ++length) {
        EXPECT_EQ(restoreFrom(target, saved, length), 0) << "cut to " << length << " bytes";
        ASSERT_EQ(parameterBits(target), defaults) << "cut to " << length << " bytes";
    }
    for (size_t byte = 0; byte < 4; ++byte) {
        std::vector<uint8_t> foreign = saved;
        // One flipped bit in a single magic byte is enough to make the chunk foreign.
        foreign[byte] ^= 0x20;
        EXPECT_EQ(restoreFrom(target, foreign, foreign.size()), 0) << "magic byte " << byte;
    }
    // The data is whole here, so the refusal must come from the size alone. INTPTR_MIN has no
    // positive counterpart, which makes it the case where negating or taking the absolute value
    // overflows.
    for (intptr_t count : {intptr_t{-1}, -chunkSize, intptr_t{INTPTR_MIN}}) {
        EXPECT_EQ(target.call(effSetChunk, 0, count, saved.data()), 0) << count;
    }
    EXPECT_EQ(target.call(effSetChunk, 0, chunkSize, nullptr), 0);
    EXPECT_EQ(parameterBits(target), defaults);
}

TEST_F(State, ChunkWithoutItsExtraSizeStillRestores) {
    // Covers 0, 1, 2 and 3 bytes of the extra size. Each length gets a fresh instance, since
    // values left by an earlier restore would hide a failure.
    for (intptr_t length = entriesEnd; length < chunkSize; ++length) {
        Instance fresh;
        ASSERT_NE(fresh.effect, nullptr);
        EXPECT_EQ(restoreFrom(fresh, saved, static_cast<size_t>(length)), 1) << length;
        EXPECT_EQ(parameterBits(fresh), parameterBits(source)) << length;
    }
}

TEST_F(State, TheSingleDefaultProgram) {
    EXPECT_EQ(source.effect->numPrograms, 1);
    char name[64];
    // The filler makes sure that the text and its terminator come from the call and not from
    // earlier contents.
    std::memset(name, 0x55, sizeof name);
    EXPECT_EQ(source.call(effGetProgramName, 0, 0, name), 0);
    EXPECT_STREQ(name, "Default");
    std::memset(name, 0x55, sizeof name);
    // Unlike effGetProgramName, the indexed request reports through its result whether the program
    // exists.
    EXPECT_EQ(source.call(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "Default");
    std::memset(name, 0x55, sizeof name);
    EXPECT_EQ(source.call(effGetProgramNameIndexed, 1, 0, name), 0);
    EXPECT_EQ(name[0], 0x55) << "nothing is written for a program that does not exist";

    const std::vector<uint32_t> before = parameterBits(source);
    EXPECT_EQ(source.call(effSetProgram, 0, 0), 0);
    EXPECT_EQ(parameterBits(source), before);
    EXPECT_EQ(source.call(effGetProgram), 0);
}

// A default hit from the Trigger control is sounding on the key pair when the
// request comes; a reset cuts it, so the next block is silent.
TEST(StateReset, RestoresAndBulkWritesResetTheNextBlockProgramSelectionDoesNot) {
    const struct {
        const char* what;
        std::function<void(Instance&)> request;
        bool resets;
    } cases[] = {
        {"effSetChunk of its own state",
         [](Instance& instance) {
             // The values written are the ones already held, so a change in the sound comes from
             // the reset and not from new settings.
             std::vector<uint8_t> chunk = instance.getChunk(false);
             EXPECT_EQ(restoreFrom(instance, chunk, chunk.size()), 1);
         },
         true},
        {"'MPcs' write of its own values",
         [](Instance& instance) {
             std::vector<uint8_t> values(sizeof(int32_t) + kNumParams * sizeof(float));
             EXPECT_EQ(
                 instance.call(effVendorSpecific, kSdkToolsRequest, kGetPlainValues, values.data() + sizeof(int32_t)),
                 kNumParams);
             // A write expects the count in front of the values, while a read delivers values
             // only; hence the read at an offset of 4 bytes and the count filled in afterwards.
             std::memcpy(values.data(), &kNumParams, sizeof kNumParams);
             EXPECT_EQ(instance.call(effVendorSpecific, kSdkToolsRequest, kSetPlainValues, values.data()), kNumParams);
         },
         true},
        {"effSetProgram 0", [](Instance& instance) { instance.call(effSetProgram, 0, 0); }, false},
        {"a cut chunk",
         [](Instance& instance) {
             std::vector<uint8_t> chunk = instance.getChunk(false);
             EXPECT_EQ(restoreFrom(instance, chunk, chunk.size() / 2), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<float>> reference;
        std::vector<std::vector<float>> after;
        // Both runs start from a new instance and follow the same steps, so the request is the
        // only difference between them.
        for (bool withRequest : {false, true}) {
            ScriptedHost scripted;
            Instance instance;
            ASSERT_NE(instance.effect, nullptr);
            instance.start(48000.0f, 256);
            instance.setParameter(tundrix::kAudition, 1.0f);
            // Two blocks pass first, so that the hit is under way when the request arrives.
            instance.render(512, 256);
            if (withRequest) c.request(instance);
            (withRequest ? after : reference) = instance.render(256, 256);
        }
        // If the hit had already died away, silence after a request would prove nothing.
        ASSERT_NE(reference[2], std::vector<float>(256, 0.0f)) << "the hit should still sound";
        if (c.resets) {
            for (const auto& channel : after) EXPECT_EQ(channel, std::vector<float>(256, 0.0f)) << c.what;
        } else {
            // Equality sample by sample shows that the request left the running voice undisturbed.
            EXPECT_EQ(after, reference) << c.what;
        }
    }
}

}  // namespace

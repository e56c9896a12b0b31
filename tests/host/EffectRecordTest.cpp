// Creation through VSTPluginMain and the record the host receives.

#include <gtest/gtest.h>

#include <cstring>

#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

// Checks the record returned by the module's entry point, field by field and through its function
// pointers. Tests that use the default callback construct a ScriptedHost before the Instance,
// because that callback answers 0 when no host is registered, and the entry point takes a version
// answer of 0 as a refusal. The recorded requests then show what the plug-in asked while it was
// being created.
TEST(EffectRecord, FieldsDescribeTheInstrument) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    const EffectRecord& record = *instance.effect;
    EXPECT_EQ(record.magic, 0x56737450);
    EXPECT_NE(record.dispatcher, nullptr);
    EXPECT_EQ(record.process, nullptr);
    EXPECT_NE(record.setParameter, nullptr);
    EXPECT_NE(record.getParameter, nullptr);
    EXPECT_NE(record.processReplacing, nullptr);
    EXPECT_EQ(record.processDoubleReplacing, nullptr);
    EXPECT_EQ(record.numPrograms, 1);
    EXPECT_EQ(record.numParams, tundrix::kNumParams);
    EXPECT_EQ(record.numInputs, 0);
    EXPECT_EQ(record.numOutputs, 4);
    EXPECT_EQ(record.flags, 304);
    EXPECT_EQ(record.initialDelay, 64);
    EXPECT_EQ(record.ioRatio, 1.0f);
    EXPECT_NE(record.object, nullptr);
    EXPECT_EQ(record.user, nullptr);
    EXPECT_EQ(record.uniqueID, tundrix::kUniqueId);
    EXPECT_EQ(record.version, 1001);
    EXPECT_EQ(record.reserved1, 0);
    EXPECT_EQ(record.reserved2, 0);
    EXPECT_EQ(record.realQualities, 0);
    EXPECT_EQ(record.offQualities, 0);
    // The array takes its size from the field itself, so the comparison covers all of future
    // whatever its length.
    const char zeros[sizeof record.future] = {};
    EXPECT_EQ(std::memcmp(record.future, zeros, sizeof zeros), 0);
}

TEST(EffectRecord, VersionQuestionComesFirstAndAlone) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    // Has to stop the test on failure, since requests[0] is read next; a size of one also proves
    // that creation asked nothing else.
    ASSERT_EQ(scripted.requests.size(), 1u);
    const host::HostRequest& request = scripted.requests[0];
    EXPECT_EQ(request.opcode, audioMasterVersion);
    EXPECT_EQ(request.effect, nullptr);
    EXPECT_EQ(request.index, 0);
    EXPECT_EQ(request.value, 0);
    EXPECT_EQ(request.ptr, nullptr);
    EXPECT_EQ(request.option, 0.0f);
}

TEST(EffectRecord, HostAnsweringZeroToTheVersionGetsNoInstance) {
    ScriptedHost scripted;
    scripted.versionAnswer = 0;
    // Calls the entry point directly because the Instance constructor reports a test failure when
    // it gets null.
    EXPECT_EQ(host::moduleEntryPoint()(&ScriptedHost::callback), nullptr);
    EXPECT_EQ(scripted.count(audioMasterVersion), 1);
    EXPECT_EQ(scripted.requests.size(), 1u);
}

TEST(EffectRecord, AnyOtherVersionAnswerIsAccepted) {
    ScriptedHost scripted;
    // The value -1 shows that the answer is compared with zero and not with a minimum version.
    for (intptr_t answer : {intptr_t{1}, intptr_t{-1}, intptr_t{2400}}) {
        scripted.versionAnswer = answer;
        Instance instance;
        EXPECT_NE(instance.effect, nullptr) << answer;
    }
}

TEST(EffectRecord, NullHostCallbackGivesAWorkingInstance) {
    Instance instance(nullptr);
    ASSERT_NE(instance.effect, nullptr);
    EXPECT_EQ(instance.call(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(instance.call(effMainsChanged, 0, 1), 0);
    // processBlock fills the buffers with 1.0 first, so zeros here mean the plug-in wrote every
    // sample.
    instance.processBlock(64);
    for (const auto& channel : instance.outputs) {
        for (float sample : channel) ASSERT_EQ(sample, 0.0f);
    }
    instance.setParameter(tundrix::kLevel, 0.5f);
    EXPECT_EQ(instance.getParameter(tundrix::kLevel), 0.5f);
}

TEST(EffectRecord, InstancesAreIndependent) {
    ScriptedHost scripted;
    Instance first;
    Instance second;
    ASSERT_NE(first.effect, nullptr);
    ASSERT_NE(second.effect, nullptr);
    EXPECT_NE(first.effect, second.effect);
    EXPECT_NE(first.effect->object, second.effect->object);
    first.setParameter(tundrix::kTune, 0.9f);
    second.setParameter(tundrix::kTune, 0.1f);
    // Both instances are set before either is read, so shared storage would make the first one
    // return 0.1.
    EXPECT_EQ(first.getParameter(tundrix::kTune), 0.9f);
    EXPECT_EQ(second.getParameter(tundrix::kTune), 0.1f);
}

}  // namespace

// The effect record's callbacks on plug-ins made for the purpose: text
// limits, capability answers, lifecycle through real calls, the framework
// requests routed through, and failures that must stay inside.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "core/VendorRequests.h"
#include "tests/unit/ServicesTestPlugin.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/Dispatcher.h"
#include "vst/EntryPoint.h"
#include "vst/Instance.h"

namespace {

using namespace mpc;

// Selects the callback in which ProbePlugin throws. The tests switch it on a live plug-in, so one
// instance can fail in one call and work in the next.
enum class Failure { None, Prepare, Process, Display, Changed };

// A plug-in that records what the adapter does to it: counters for the lifecycle calls, the last
// rate and block size prepared, and the event count of the latest block. Its texts are longer than
// the limits under test, and its two parameters differ in kind alone, so that a difference in the
// answers comes from the kind.
class ProbePlugin : public Plugin {
public:
    ProbePlugin() {
        name = "An Effect Name That Is Much Longer Than Thirty-Two";
        vendor = "A Vendor Whose Name Runs On And On Well Past The Sixty-Four Characters";
        numOutputs = 2;
        Parameter parameter;
        parameter.name = "A Parameter Name Longer Than Thirty-One";
        parameter.unit = "A Unit Label Longer Than Thirty-One Chars";
        parameter.min = -3.7f;
        parameter.max = 9.9f;
        addParameter(parameter);
        Parameter integer = parameter;
        integer.kind = ParameterKind::Int;
        addParameter(integer);
    }
    void prepare(double rate, int32_t maxBlock) override {
        // Thrown before the counter moves, so prepares counts completed preparations. process does
        // the opposite and counts a block before it throws.
        if (failure == Failure::Prepare) throw std::runtime_error("prepare");
        ++prepares;
        preparedRate = rate;
        preparedBlock = maxBlock;
    }
    void reset() override { ++resets; }
    void process(const ProcessContext& context) override {
        ++blocks;
        // Overwritten by every block rather than summed, so a test sees what the latest block
        // received.
        eventsSeen = context.numEvents;
        if (failure == Failure::Process) throw std::bad_alloc();
    }
    void parameterChanged(int32_t, float) override {
        // An int, not a std::exception, so a guard that catches the standard exception types alone
        // would let it through.
        if (failure == Failure::Changed) throw 42;
    }
    bool formatParameterValue(int32_t, std::string& text, float) override {
        if (failure == Failure::Display) throw std::runtime_error("display");
        text = "A Display Text Longer Than Thirty-One Chars";
        return true;
    }

    Failure failure = Failure::None;
    int prepares = 0;
    int resets = 0;
    int blocks = 0;
    int eventsSeen = 0;
    double preparedRate = 0.0;
    int32_t preparedBlock = 0;
};

Plugin* makeProbe() {
    return new ProbePlugin();
}

// Makes a fresh effect around a ProbePlugin for each test, without a host callback. The tests
// drive it through the record and the dispatcher as a host would, and use probe to look behind the
// record or change the plug-in's behaviour.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        effect = createEffect(nullptr, &makeProbe);
        ASSERT_NE(effect, nullptr);
        // The cast holds because makeProbe creates exactly this type. The pointer is borrowed:
        // effClose in TearDown ends its use, and the fixture must not delete it.
        probe = static_cast<ProbePlugin*>(pluginOf(effect));
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when effect may still be
        // null.
        if (effect != nullptr) dispatch(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float option = 0.0f) {
        return dispatch(effect, opcode, index, value, ptr, option);
    }
    // Runs one block through the record's own function pointer with no input array. The output
    // buffers are local, so tests that inspect samples call processReplacing themselves.
    void block(int32_t frames = 32) {
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, nullptr, outputs, frames);
    }
    EffectRecord* effect = nullptr;
    ProbePlugin* probe = nullptr;
};

// The 50-character effect name is asked for twice: cut to 32 characters as the effect name, but
// whole as the product string, whose limit is 64. Both the cutting and the passing of shorter
// texts are thus covered.
TEST_F(Adapter, TextsAreCutToTheirLimit) {
    const struct {
        int32_t opcode;
        size_t limit;
        std::string source;
    } cases[] = {
        {effGetEffectName, 32, probe->name},
        {effGetProductString, 64, probe->name},
        {effGetVendorString, 64, probe->vendor},
        {effGetParamName, 31, probe->params[0].name},
        {effGetParamLabel, 31, probe->params[0].unit},
        {effGetParamDisplay, 31, "A Display Text Longer Than Thirty-One Chars"},
    };
    for (const auto& c : cases) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        call(c.opcode, 0, 0, buffer);
        const size_t expected = std::min(c.limit, c.source.size());
        EXPECT_EQ(std::string(buffer), c.source.substr(0, expected)) << c.opcode;
        // The terminator sits at index expected and the byte after it must keep its fill. For the
        // effect name that is index 33; padding the rest with zeros would fail here as well as an
        // overrun.
        EXPECT_EQ(buffer[expected + 1], 'x') << c.opcode;
    }
}

TEST_F(Adapter, PropertiesOfPinsAndParameters) {
    VstPinProperties pin;
    EXPECT_EQ(call(effGetOutputProperties, 1, 0, &pin), 1);
    // Pins are indexed from 0 but labelled from 1. The stereo flag is expected on the first pin of
    // the pair and not on the second.
    EXPECT_STREQ(pin.label, "Out 2");
    EXPECT_EQ(pin.flags, kVstPinIsActive);
    EXPECT_EQ(call(effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);

    VstParameterProperties properties;
    EXPECT_EQ(call(effGetParameterProperties, 1, 0, &properties), 1);
    EXPECT_EQ(properties.flags, kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
    EXPECT_EQ(properties.minInteger, -3);  // truncated toward zero
    EXPECT_EQ(properties.maxInteger, 9);
    EXPECT_STREQ(properties.label, "A Parameter Name Longer Than Thirty-One");
    // The long label holds all 39 characters, while the short one keeps 7 and its terminator.
    EXPECT_STREQ(properties.shortLabel, "A Param");
    // The same record is reused on purpose: it still holds the integer parameter's flags and
    // limits, so zeros here show that the callback clears what a continuous parameter does not
    // use.
    EXPECT_EQ(call(effGetParameterProperties, 0, 0, &properties), 1);
    EXPECT_EQ(properties.flags, 0);
    EXPECT_EQ(properties.minInteger, 0);
}

// The declarations change on a live plug-in, so the answers have to be worked out at every call
// and not stored at creation. In the second row being an instrument is enough to receive MIDI; in
// the third, index 0 is a valid MPE parameter, as -1 means none; in the fourth, MPE is reported
// without any MIDI declaration.
TEST_F(Adapter, CapabilitiesFollowTheDeclaration) {
    char mpe[] = "MPE";
    char settings[] = "mpcMPESettings";
    char receive[] = "receiveVstEvents";
    char send[] = "sendVstMidiEvent";
    const struct {
        bool instrument;
        bool receives;
        bool sends;
        int32_t mpeParam;
        intptr_t receiveAnswer;
        // A capability that is absent is answered with -1, a definite no, whereas the MPE
        // questions fall back to 0, which in VST 2.4 means not known.
        intptr_t sendAnswer;
        intptr_t mpeAnswer;
        intptr_t inChannels;
        intptr_t outChannels;
        intptr_t category;
    } cases[] = {
        {false, false, false, -1, -1, -1, 0, 0, 0, kPlugCategEffect},
        {true, false, false, -1, 1, -1, 0, 16, 0, kPlugCategSynth},
        {false, true, true, 0, 1, 1, 1, 16, 16, kPlugCategEffect},
        {false, false, false, 1, -1, -1, 1, 0, 0, kPlugCategEffect},
    };
    for (const auto& c : cases) {
        probe->isInstrument = c.instrument;
        probe->receivesMidi = c.receives;
        probe->sendsMidi = c.sends;
        probe->mpeEnabledParam = c.mpeParam;
        EXPECT_EQ(call(effCanDo, 0, 0, receive), c.receiveAnswer);
        EXPECT_EQ(call(effCanDo, 0, 0, send), c.sendAnswer);
        EXPECT_EQ(call(effCanDo, 0, 0, mpe), c.mpeAnswer);
        EXPECT_EQ(call(effCanDo, 0, 0, settings), c.mpeAnswer);
        EXPECT_EQ(call(effGetNumMidiInputChannels), c.inChannels);
        EXPECT_EQ(call(effGetNumMidiOutputChannels), c.outChannels);
        EXPECT_EQ(call(effGetPlugCategory), c.category);
    }
}

TEST(AdapterRecord, CountsAndFlagsComeFromThePlugin) {
    // The base constructor has already added two parameters and two outputs. The values set here
    // must be in place before createEffect fills the record, hence a constructor and not a later
    // assignment.
    struct Effect : ProbePlugin {
        Effect() {
            isInstrument = false;
            programs.push_back({"One", {}});
            programs.push_back({"Two", {}});
            programs.push_back({"Three", {}});
            latency = 7;
            uniqueId = fourCharCode('a', 'b', 'c', 'd');
        }
    };
    // The lambda captures nothing, so it converts to a plain function pointer; the cast gives it
    // the return type Plugin* that the factory needs.
    EffectRecord* effect = createEffect(nullptr, [] { return static_cast<Plugin*>(new Effect()); });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->flags, 48);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->initialDelay, 7);
    EXPECT_EQ(effect->uniqueID, fourCharCode('a', 'b', 'c', 'd'));
    auto* instance = static_cast<vst::Instance*>(effect->object);
    EXPECT_EQ(instance->host.effect, effect);
    EXPECT_EQ(instance->host.callback, nullptr);
    // The plug-in holds the address of a member of the instance, so the instance must stay at its
    // place in memory while the plug-in lives.
    EXPECT_EQ(instance->plugin().noticeContext, &instance->host);
    EXPECT_EQ(dispatch(effect, effClose, 0, 0, nullptr, 0.0f), 0);
}

TEST(AdapterPrograms, NamesReachTheHostCutTo24Characters) {
    struct WithPrograms : ProbePlugin {
        WithPrograms() {
            programs.push_back({"A Program Name Longer Than 24", {}});
            programs.push_back({"Exactly Twenty-Four Char", {}});
            programs.push_back({"Bass", {}});
        }
    };
    EffectRecord* effect = createEffect(nullptr, [] { return static_cast<Plugin*>(new WithPrograms()); });
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numPrograms, 3);
    auto call = [effect](int32_t opcode, int32_t index, intptr_t value, void* ptr) {
        return dispatch(effect, opcode, index, value, ptr, 0.0f);
    };
    // The first name loses its end, the second fills the 24 characters exactly and must survive
    // whole, and the third is shorter.
    const char* const shown[] = {"A Program Name Longer Th", "Exactly Twenty-Four Char", "Bass"};

    // Starting with 2 and going back to 0 makes each selection a real change, so an answer stuck
    // at the first program cannot pass. The loop ends on 1, which the indexed queries below must
    // ignore.
    for (int32_t k : {2, 0, 1}) {
        EXPECT_EQ(call(effSetProgram, 0, k, nullptr), 0);
        EXPECT_EQ(call(effGetProgram, 0, 0, nullptr), k);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(call(effGetProgramName, 0, 0, buffer), 0) << k;
        EXPECT_STREQ(buffer, shown[k]);
        EXPECT_EQ(buffer[std::strlen(shown[k]) + 1], 'x') << k;
    }
    // By index, whatever program is current.
    for (int32_t k = 0; k < 3; ++k) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(call(effGetProgramNameIndexed, k, 0, buffer), 1) << k;
        EXPECT_STREQ(buffer, shown[k]);
        EXPECT_EQ(buffer[std::strlen(shown[k]) + 1], 'x') << k;
    }
    // Without a buffer the query still says whether the program exists, and nothing is written.
    EXPECT_EQ(call(effGetProgramNameIndexed, 0, 0, nullptr), 1);
    // One below the range, the first index past it, and one far outside. The whole buffer is
    // compared by length, as a refused query must not write even a terminator.
    for (int32_t k : {-1, 3, 1000}) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(call(effGetProgramNameIndexed, k, 0, buffer), 0) << k;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x')) << k;
    }
    EXPECT_EQ(call(effClose, 0, 0, nullptr), 0);
}

// Follows the count of preparations through the calls that invalidate them. Preparation is lazy: a
// block prepares when nothing valid is in place, and the counters tell that apart from a needless
// repeat.
TEST_F(Adapter, LifecycleThroughRealCalls) {
    block(64);  // before any mains on: prepare, no reset
    EXPECT_EQ(probe->prepares, 1);
    EXPECT_EQ(probe->resets, 0);
    EXPECT_EQ(probe->preparedRate, 44100.0);
    // The size prepared is 128 although the block has 64 frames, so here it does not come from the
    // block's length.
    EXPECT_EQ(probe->preparedBlock, 128);

    EXPECT_EQ(call(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    // The new rate drops the old preparation at once; the first of the next two blocks makes the
    // new one and the second reuses it.
    EXPECT_FALSE(probe->isPrepared());
    block(64);
    block(64);
    EXPECT_EQ(probe->prepares, 2);
    EXPECT_EQ(probe->preparedRate, 48000.0);

    EXPECT_EQ(call(effSetBlockSize, 0, 0), 0);
    block(256);
    EXPECT_EQ(probe->prepares, 3);
    EXPECT_EQ(probe->preparedBlock, 256);
    EXPECT_EQ(probe->maxBlockSize(), 256);
    // Larger than the 256 frames prepared, yet prepare is not called again: the plug-in's maximum
    // grows to 512 while the count stays at 3.
    block(512);
    EXPECT_EQ(probe->prepares, 3);
    EXPECT_EQ(probe->maxBlockSize(), 512);

    EXPECT_EQ(call(effSetBlockSize, 0, 64), 0);
    EXPECT_EQ(call(effMainsChanged, 0, 1), 0);
    // Switching on twice without switching off resets twice but prepares once; switching off adds
    // to neither count.
    EXPECT_EQ(call(effMainsChanged, 0, 1), 0);
    EXPECT_EQ(call(effMainsChanged, 0, 0), 0);
    EXPECT_EQ(probe->prepares, 4);
    EXPECT_EQ(probe->preparedBlock, 64);
    EXPECT_EQ(probe->resets, 2);
    EXPECT_EQ(probe->blocks, 5);
}

TEST_F(Adapter, UnusableSampleRatesLeaveTheRateAndPreparation) {
    // A rate other than the 44100 used when none is set, so that a fall back to that default would
    // show.
    call(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    block();
    ASSERT_TRUE(probe->isPrepared());
    // Zero in both signs, a negative rate and the values that are not finite. NaN needs care
    // because every ordered comparison with it is false, so a check for rate <= 0 alone would let
    // it pass.
    for (float rate : {0.0f, -0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(call(effSetSampleRate, 0, 0, nullptr, rate), 0);
        EXPECT_EQ(probe->sampleRate(), 96000.0) << rate;
        EXPECT_TRUE(probe->isPrepared()) << rate;
    }
    block();
    EXPECT_EQ(probe->prepares, 1);
    // The smallest positive float is accepted: a rate has to be positive and finite, with no lower
    // bound beyond that. Widening it to double is exact, so the comparison can be exact too.
    call(effSetSampleRate, 0, 0, nullptr, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(probe->sampleRate(), static_cast<double>(std::numeric_limits<float>::denorm_min()));
}

// The host is told that the events were taken, yet switching on discards them. Sending the same
// list again once on delivers one event, which shows that the list itself was not the reason for
// the zero.
TEST_F(Adapter, MidiArrivingWhileOffNeverReachesProcess) {
    host::EventList notes;
    notes.addMidi(0, 0x90);
    EXPECT_EQ(call(effProcessEvents, 0, 0, notes.list()), 1);
    EXPECT_EQ(call(effMainsChanged, 0, 1), 0);
    block();
    EXPECT_EQ(probe->eventsSeen, 0);
    EXPECT_EQ(call(effProcessEvents, 0, 0, notes.list()), 1);
    block();
    EXPECT_EQ(probe->eventsSeen, 1);
}

TEST_F(Adapter, SettingFromTextStoresNothingForNaN) {
    probe->setParameterNormalized(0, 0.25f);
    // Spellings that the C library's number parsing reads as NaN, with a leading blank, a sign or
    // a payload. The stored 0.25 must remain after each.
    for (const char* text : {"nan", "NAN", " -nan", "nan(0x7)"}) {
        std::vector<char> copy(text, text + std::strlen(text) + 1);
        EXPECT_EQ(call(effString2Parameter, 0, 0, copy.data()), 0) << text;
        EXPECT_EQ(probe->getParameterNormalized(0), 0.25f) << text;
    }
    // Infinity is a number with a direction, so it is accepted and limited to the top of the
    // range, normalised 1.
    char infinite[] = "inf";
    EXPECT_EQ(call(effString2Parameter, 0, 0, infinite), 1);
    EXPECT_EQ(probe->getParameterNormalized(0), 1.0f);
}

// Uses the real instrument instead of the probe, so a state and a set of values make the whole
// trip through the dispatcher and back.
TEST(AdapterRouting, StateAndBulkValuesReachTheInstrument) {
    EffectRecord* effect = createEffect(nullptr, &createPlugin);
    ASSERT_NE(effect, nullptr);
    Plugin& plugin = *pluginOf(effect);
    auto call = [effect](int32_t opcode, int32_t index, intptr_t value, void* ptr) {
        return dispatch(effect, opcode, index, value, ptr, 0.0f);
    };

    const uint8_t* address = nullptr;
    const intptr_t size = call(effGetChunk, 1, 0, &address);
    ASSERT_GT(size, 12);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(address), 4), "MPCP");
    // Copied because the address belongs to the plug-in, which may reuse that memory; the restore
    // below must not depend on it.
    const std::vector<uint8_t> chunk(address, address + size);
    EXPECT_EQ(call(effGetChunk, 0, 0, nullptr), 0);

    ASSERT_FALSE(plugin.resetRequested());
    // Negative sizes must be refused before any conversion to an unsigned type, where -1 would
    // become the largest length.
    EXPECT_EQ(call(effSetChunk, 0, -1, const_cast<uint8_t*>(chunk.data())), 0);
    EXPECT_EQ(call(effSetChunk, 0, std::numeric_limits<intptr_t>::min(), const_cast<uint8_t*>(chunk.data())), 0);
    EXPECT_FALSE(plugin.resetRequested()) << "a refused restore asks for no reset";
    // Moves the first parameter away from its saved -9, otherwise the restore could do nothing and
    // still pass.
    plugin.setParameterNormalized(0, 0.0f);
    // The chunk was fetched with index 1 and goes back with index 0, so a state saved as a program
    // has to be accepted where a bank is restored.
    EXPECT_EQ(call(effSetChunk, 0, size, const_cast<uint8_t*>(chunk.data())), 1);
    EXPECT_TRUE(plugin.resetRequested());
    EXPECT_FLOAT_EQ(plugin.getParameterPlain(0), -9.0f) << "the saved Kick Level is back";

    // The plain defaults: Kick Level, Kick, Ghost, Auto Clock, Pattern, Tune,
    // Decay, Click, Drive, Key Level, Key Signal, W1 Threshold, W1 Ceiling,
    // W1 Release, Swing, Trigger, then a step on every beat.
    const float defaults[32] = {-9, 0, 1, 1, 0, 0, 100, 35, 12, -6, 0, 0, -1, 120, 50, 0,
                                1,  0, 0, 0, 1, 0, 0,   0,  1,  0,  0, 0, 1,  0,   0,  0};
    const int32_t count = plugin.numParameters();
    // Fatal on purpose: the loop below indexes defaults by count and would read past its end if
    // the instrument had more parameters.
    ASSERT_EQ(count, static_cast<int32_t>(std::size(defaults))) << "the defaults above list every parameter";
    // One element more than the parameters; its -1 shows whether the request writes too far.
    std::vector<float> values(static_cast<size_t>(count) + 1, -1.0f);
    EXPECT_EQ(call(effVendorSpecific, kSdkToolsRequest, kGetPlainValues, values.data()), count);
    for (int32_t i = 0; i < count; ++i) EXPECT_NEAR(values[static_cast<size_t>(i)], defaults[i], 1e-4f) << i;
    EXPECT_EQ(values[static_cast<size_t>(count)], -1.0f) << "nothing is written past the last parameter";

    char name[32] = {};
    EXPECT_EQ(call(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "Default");
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(call(effGetProgramNameIndexed, 1, 0, name), 0);
    EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, 'x'));
    EXPECT_EQ(call(effClose, 0, 0, nullptr), 0);
}

TEST(AdapterRouting, MpeRequestsReachAPluginWithRoles) {
    using servicestest::ServicesTestPlugin;
    EffectRecord* effect = createEffect(nullptr, [] { return static_cast<Plugin*>(new ServicesTestPlugin()); });
    ASSERT_NE(effect, nullptr);
    auto& plugin = *static_cast<ServicesTestPlugin*>(pluginOf(effect));

    MpeSettingsRecord record;
    // Filled with a pattern so that a field the read leaves out does not pass for a zero answer.
    std::memset(&record, 0x5A, sizeof record);
    // The caller states the record's size before the request.
    record.size = sizeof record;
    EXPECT_EQ(dispatch(effect, effVendorSpecific, kMpeSettingsRequest, kReadMpeSettings, &record, 0.0f), 1);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.upperZone, 0);
    EXPECT_EQ(record.firstMemberChannel, 1);
    EXPECT_EQ(record.lastMemberChannel, 15);
    EXPECT_EQ(record.pitchBendRange, 48);

    record.enabled = 1;
    record.upperZone = 1;
    // In MPE the upper zone's manager is channel 16, numbered 15 here, and its members lie below
    // it. First member 10 therefore gives channels 10 to 14, five members, even though
    // lastMemberChannel still holds 15 from the read.
    record.firstMemberChannel = 10;
    record.pitchBendRange = 24;
    EXPECT_EQ(dispatch(effect, effVendorSpecific, kMpeSettingsRequest, kWriteMpeSettings, &record, 0.0f), 1);
    const MpeSettings settings = plugin.readMpeSettings();
    EXPECT_TRUE(settings.enabled);
    EXPECT_TRUE(settings.upperZone);
    EXPECT_EQ(settings.memberChannels, 5);
    EXPECT_EQ(settings.pitchBendRange, 24);
    EXPECT_EQ(plugin.getParameterPlain(servicestest::kKeepMpe), 1.0f);

    // A request value that is neither the read nor the write one is answered with 0.
    EXPECT_EQ(dispatch(effect, effVendorSpecific, kMpeSettingsRequest, 3, &record, 0.0f), 0);
    EXPECT_EQ(dispatch(effect, effClose, 0, 0, nullptr, 0.0f), 0);
}

// Calls every entry point on a zeroed record, whose object is null, and the dispatcher on a null
// record as well. The answers are zeros, not the usual capability or version values.
TEST(AdapterGuards, NullObjectAnswersNothing) {
    EffectRecord record = {};
    char text[64] = "receiveVstTimeInfo";
    EXPECT_EQ(dispatch(&record, effCanDo, 0, 0, text, 0.0f), 0);
    EXPECT_EQ(dispatch(&record, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(dispatch(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    setParameterCallback(&record, 0, 0.5f);
    EXPECT_EQ(getParameterCallback(&record, 0), 0.0f);
    std::vector<float> channel(16, 0.5f);
    float* outputs[2] = {channel.data(), channel.data()};
    processReplacingCallback(&record, nullptr, outputs, 16);
    EXPECT_EQ(channel, std::vector<float>(16, 0.5f)) << "a record without a plug-in leaves the buffers alone";
}

TEST(AdapterGuards, CreationFailuresLeaveNothing) {
    host::ScriptedHost scripted;
    scripted.versionAnswer = 0;
    // Static because a lambda with a capture could not become a function pointer; set to 0 again
    // below so that a repeated run of the test in one process starts afresh.
    static int made = 0;
    made = 0;
    auto counted = []() -> Plugin* {
        ++made;
        return new ProbePlugin();
    };
    EXPECT_EQ(createEffect(&host::ScriptedHost::callback, counted), nullptr);
    // The version question is the single call made to the host before the refusal.
    EXPECT_EQ(scripted.requests.size(), 1u);
    EXPECT_EQ(scripted.count(audioMasterVersion), 1);
    EXPECT_EQ(made, 0) << "nothing is made for a host that refuses";

    scripted.versionAnswer = 1;
    // Three ways for a factory to fail: a standard exception, a thrown int and a null result. The
    // successful creation after them shows that none spoils the next attempt.
    EXPECT_EQ(createEffect(&host::ScriptedHost::callback, []() -> Plugin* { throw std::bad_alloc(); }), nullptr);
    EXPECT_EQ(createEffect(&host::ScriptedHost::callback, []() -> Plugin* { throw 7; }), nullptr);
    EXPECT_EQ(createEffect(&host::ScriptedHost::callback, []() -> Plugin* { return nullptr; }), nullptr);
    EffectRecord* effect = createEffect(&host::ScriptedHost::callback, counted);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(static_cast<vst::Instance*>(effect->object)->host.callback, &host::ScriptedHost::callback);
    dispatch(effect, effClose, 0, 0, nullptr, 0.0f);
}

// The steps share one plug-in and build on each other: the counts of blocks and failures carry
// over, so their order matters.
TEST_F(Adapter, FailuresInsideThePluginStayInside) {
    char text[64];
    probe->failure = Failure::Display;
    EXPECT_EQ(call(effGetParamDisplay, 0, 0, text), 0);

    probe->failure = Failure::Changed;
    effect->setParameter(effect, 0, 0.5f);
    char number[] = "1.5";
    EXPECT_EQ(call(effString2Parameter, 0, 0, number), 0);

    probe->failure = Failure::Prepare;
    // The failed preparation leaves nothing prepared, so the block below tries again and fails in
    // turn, before process is reached. It is that block, not this call, that raises failedBlocks
    // to 1.
    EXPECT_EQ(call(effMainsChanged, 0, 1), 0);
    std::vector<float> stale(32, 0.75f);
    // One output is null, so the code that writes silence has to skip missing channels.
    float* outputs[2] = {stale.data(), nullptr};
    effect->processReplacing(effect, nullptr, outputs, 32);
    EXPECT_EQ(probe->blocks, 0);
    EXPECT_EQ(stale, std::vector<float>(32, 0.0f)) << "a failed block leaves silence, not the host's old buffer";
    EXPECT_EQ(probe->failedBlocks(), 1u);

    // prepare works again from here on, so the block gets as far as process, which counts it and
    // then throws.
    probe->failure = Failure::Process;
    host::EventList notes;
    notes.addMidi(0, 0);
    call(effProcessEvents, 0, 0, notes.list());
    block();
    EXPECT_EQ(probe->blocks, 1);
    EXPECT_EQ(static_cast<vst::Instance*>(effect->object)->numMidiIn, 0) << "a failed block's MIDI is not replayed";
    EXPECT_EQ(probe->failedBlocks(), 2u);

    // The same instance recovers: the next block runs normally and finds no events left over from
    // the failed one.
    probe->failure = Failure::None;
    block();
    EXPECT_EQ(probe->blocks, 2);
    EXPECT_EQ(probe->eventsSeen, 0);
}

}  // namespace

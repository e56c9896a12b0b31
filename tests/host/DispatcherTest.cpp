// The dispatcher as a host sees it: answers, texts, pins, parameter
// properties and setting parameters from text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

// The fill value marks bytes nobody wrote. It must differ from zero, because written() counts the
// terminator and zero padding as written.
constexpr unsigned char kUntouched = 0xAB;

// Stands in for the memory a host passes to the dispatcher. It is larger than the texts and
// records tested here, so a write past their end lands in the fill and can be seen.
struct Buffer {
    Buffer() { std::memset(bytes, kUntouched, sizeof bytes); }
    bool untouched() const {
        for (unsigned char byte : bytes) {
            if (byte != kUntouched) return false;
        }
        return true;
    }
    // Stops at the first zero, so it needs an answer that wrote its terminator.
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes)); }
    // Bytes written: the text, its zero, and nothing past them.
    size_t written() const {
        // Scans back from the end to the last byte that differs from the fill. For "dB" that is
        // the terminator, giving 3; an empty text gives 1. An answer whose last byte equals the
        // fill would be counted short.
        size_t n = sizeof bytes;
        while (n > 0 && bytes[n - 1] == kUntouched) --n;
        return n;
    }
    alignas(8) unsigned char bytes[512];
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(instance.effect, nullptr); }
    // Declared before the instance, so it exists while the instance is constructed and outlives
    // it. Requests made during construction are therefore recorded here too.
    ScriptedHost scripted;
    Instance instance;
};

// One request and its expected answer. Without a buffer the request carries a null pointer; the
// text in what only labels a failure.
struct AnswerCase {
    const char* what;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    bool withBuffer;
    intptr_t answer;
};

TEST_F(Dispatcher, AnswersByOpcode) {
    // Requests that must leave the host's buffer alone: unknown opcodes, indices on either side of
    // the valid range, null pointers and plain numeric questions. Null is not treated alike
    // everywhere: the effect name answers 1 without a buffer, while a parameter name answers 0.
    const AnswerCase cases[] = {
        {"effOpen", effOpen, 0, 0, false, 0},
        {"effSetProgramName", effSetProgramName, 0, 0, true, 0},
        {"effGetProgram", effGetProgram, 0, 0, false, 0},
        {"effSetProgram 0", effSetProgram, 0, 0, false, 0},
        {"effSetProgram 5", effSetProgram, 0, 5, false, 0},
        {"opcode 9", 9, 0, 0, true, 0},
        {"effEditGetRect", 13, 0, 0, true, 0},
        {"effEditOpen", 14, 0, 0, true, 0},
        {"effIdentify", effIdentify, 0, 0, false, 0},
        {"effGetChunk null", effGetChunk, 0, 0, false, 0},
        {"effProcessEvents null", effProcessEvents, 0, 0, false, 1},
        {"effCanBeAutomated Kick Level", effCanBeAutomated, tundrix::kLevel, 0, false, 1},
        {"effCanBeAutomated Trigger", effCanBeAutomated, tundrix::kAudition, 0, false, 0},
        {"effCanBeAutomated -1", effCanBeAutomated, -1, 0, false, 0},
        {"effCanBeAutomated past the last", effCanBeAutomated, tundrix::kNumParams, 0, false, 0},
        {"effGetParamLabel past the last", effGetParamLabel, tundrix::kNumParams, 0, true, 0},
        {"effGetParamDisplay -1", effGetParamDisplay, -1, 0, true, 0},
        {"effGetParamName past the last", effGetParamName, tundrix::kNumParams, 0, true, 0},
        {"effGetParamName null", effGetParamName, 0, 0, false, 0},
        {"effString2Parameter past the last", effString2Parameter, tundrix::kNumParams, 0, true, 0},
        {"effString2Parameter null", effString2Parameter, 0, 0, false, 0},
        {"effGetProgramNameIndexed 0 null", effGetProgramNameIndexed, 0, 0, false, 1},
        {"effGetProgramNameIndexed 1", effGetProgramNameIndexed, 1, 0, true, 0},
        {"effGetProgramNameIndexed -1", effGetProgramNameIndexed, -1, 0, true, 0},
        {"effGetInputProperties 0", effGetInputProperties, 0, 0, true, 0},
        {"effGetOutputProperties 4", effGetOutputProperties, 4, 0, true, 0},
        {"effGetOutputProperties -1", effGetOutputProperties, -1, 0, true, 0},
        {"effGetOutputProperties null", effGetOutputProperties, 0, 0, false, 0},
        {"effGetPlugCategory", effGetPlugCategory, 0, 0, false, kPlugCategSynth},
        {"effSetSpeakerArrangement", effSetSpeakerArrangement, 0, 0, true, 0},
        {"effSetBypass", effSetBypass, 0, 1, false, 0},
        {"effGetEffectName null", effGetEffectName, 0, 0, false, 1},
        {"effGetVendorString null", effGetVendorString, 0, 0, false, 1},
        {"effGetProductString null", effGetProductString, 0, 0, false, 1},
        {"effGetErrorText", 46, 0, 0, true, 0},
        {"effGetVendorVersion", effGetVendorVersion, 0, 0, false, 1001},
        {"effVendorSpecific other", effVendorSpecific, fourCharCode('X', 'Y', 'Z', 'W'), 1, true, 0},
        {"effCanDo null", effCanDo, 0, 0, false, 0},
        {"effGetTailSize", effGetTailSize, 0, 0, false, 0},
        {"effIdle", effIdle, 0, 0, false, 0},
        {"effGetParameterProperties past the last", effGetParameterProperties, tundrix::kNumParams, 0, true, 0},
        {"effGetParameterProperties null", effGetParameterProperties, 0, 0, false, 0},
        {"effGetVstVersion", effGetVstVersion, 0, 0, false, 2400},
        {"effStartProcess", effStartProcess, 0, 0, false, 0},
        {"effStopProcess", effStopProcess, 0, 0, false, 0},
        {"effSetProcessPrecision 32", effSetProcessPrecision, 0, kVstProcessPrecision32, false, 1},
        {"effSetProcessPrecision 64", effSetProcessPrecision, 0, kVstProcessPrecision64, false, 0},
        {"effGetNumMidiInputChannels", effGetNumMidiInputChannels, 0, 0, false, 16},
        {"effGetNumMidiOutputChannels", effGetNumMidiOutputChannels, 0, 0, false, 0},
        {"opcode -1", -1, 0, 0, true, 0},
        {"opcode 80", 80, 0, 0, true, 0},
        {"opcode 1000", 1000, 0, 0, true, 0},
    };
    for (const AnswerCase& c : cases) {
        // A fresh buffer per case, so a stray write is blamed on the request that made it.
        Buffer buffer;
        EXPECT_EQ(instance.call(c.opcode, c.index, c.value, c.withBuffer ? buffer.bytes : nullptr), c.answer) << c.what;
        EXPECT_TRUE(buffer.untouched()) << c.what;
    }
    // The table tried to select program 5; the current program must still be 0.
    EXPECT_EQ(instance.call(effGetProgram), 0);
    // The one request dates from construction, so none of the opcodes above made the plug-in call
    // back to its host.
    EXPECT_TRUE(scripted.requests.size() == 1u) << "only the version question reaches the host";
}

// One request that writes text. Its answer is checked separately, because parameter texts answer 0
// even when they are written, while the effect, vendor and product names answer 1.
struct TextCase {
    int32_t opcode;
    int32_t index;
    float setFirst;  // a normalised value stored before the request; negative for none
    const char* text;
    intptr_t answer;
};

TEST_F(Dispatcher, TextAnswers) {
    // Order matters, since all rows share one instance: the default level of -9.0 must be read
    // before the last row stores 1.0, the top of the range. Pattern has the choices 0 to 4, so 0.5
    // lands on choice 2, Half Time.
    const TextCase cases[] = {
        {effGetEffectName, 0, -1, "TUNDRIX", 1},
        {effGetVendorString, 0, -1, "Vazuved", 1},
        {effGetProductString, 0, -1, "TUNDRIX", 1},
        {effGetProgramName, 0, -1, "Default", 0},
        {effGetProgramNameIndexed, 0, -1, "Default", 1},
        {effGetParamName, tundrix::kLevel, -1, "Kick Level", 0},
        {effGetParamName, tundrix::kThreshold, -1, "W1 Threshold", 0},
        {effGetParamName, tundrix::kStep1 + 15, -1, "Step 16", 0},
        {effGetParamLabel, tundrix::kLevel, -1, "dB", 0},
        {effGetParamLabel, tundrix::kKick, -1, "", 0},
        {effGetParamDisplay, tundrix::kLevel, -1, "-9.0", 0},
        {effGetParamDisplay, tundrix::kKick, -1, "808 Soft Sub", 0},
        {effGetParamDisplay, tundrix::kGhost, -1, "On", 0},
        {effGetParamDisplay, tundrix::kRelease, -1, "120", 0},
        {effGetParamDisplay, tundrix::kPattern, 0.5f, "Half Time", 0},
        {effGetParamDisplay, tundrix::kLevel, 1.0f, "6.0", 0},
    };
    for (const TextCase& c : cases) {
        if (c.setFirst >= 0.0f) instance.setParameter(c.index, c.setFirst);
        Buffer buffer;
        EXPECT_EQ(instance.call(c.opcode, c.index, 0, buffer.bytes), c.answer) << c.text;
        EXPECT_EQ(buffer.text(), c.text);
        // Exactly the text and its terminator, neither cut short nor padded: "808 Soft Sub" must
        // take 13 bytes.
        EXPECT_EQ(buffer.written(), std::strlen(c.text) + 1) << c.text;
    }
}

// In VST 2, 1 means yes, -1 means no and 0 means the plug-in does not know the question.
struct CanDoCase {
    const char* text;
    intptr_t answer;
};

TEST_F(Dispatcher, CanDoVocabulary) {
    // The match covers the whole string and respects case: "bypass" is a firm no but "Bypass" is
    // unknown, and neither the shortened "receiveVst" nor the longer "receiveVstEventsX" counts as
    // a known question.
    const CanDoCase cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", 1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"bypass", -1},
        {"offline", -1},
        {"MPE", 0},
        {"mpcMPESettings", 0},
        {"", 0},
        {"Bypass", 0},
        {"receiveVstEventsX", 0},
        {"receiveVst", 0},
        {"midiProgramNames", 0},
        {"mpe", 0},
    };
    for (const CanDoCase& c : cases) {
        // The request takes a writable pointer, so the literal is copied first. Entries longer
        // than 63 characters would be cut.
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(instance.call(effCanDo, 0, 0, text), c.answer) << '"' << c.text << '"';
    }
}

TEST_F(Dispatcher, OutputPinsArePairedStereo) {
    // Only the first pin of a pair carries the stereo flag: pins 0 and 2 have it, pins 1 and 3 are
    // merely active.
    const struct {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    } cases[] = {
        {0, "Out 1", "Out1", kVstPinIsActive | kVstPinIsStereo},
        {1, "Out 2", "Out2", kVstPinIsActive},
        {2, "Out 3", "Out3", kVstPinIsActive | kVstPinIsStereo},
        {3, "Out 4", "Out4", kVstPinIsActive},
    };
    for (const auto& c : cases) {
        Buffer buffer;
        // Must be an ASSERT: after a refusal the pin below would be read from fill bytes, whose
        // label has no terminator.
        ASSERT_EQ(instance.call(effGetOutputProperties, c.index, 0, buffer.bytes), 1) << c.index;
        VstPinProperties pin;
        std::memcpy(&pin, buffer.bytes, sizeof pin);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags) << c.index;
        EXPECT_EQ(pin.arrangementType, 0);
        // The whole record is written and zero beyond the texts.
        EXPECT_EQ(buffer.written(), sizeof(VstPinProperties));
        for (size_t i = std::strlen(pin.label); i < sizeof pin.label; ++i) EXPECT_EQ(pin.label[i], 0);
        for (char byte : pin.future) EXPECT_EQ(byte, 0);
    }
}

TEST_F(Dispatcher, ParameterPropertiesByKind) {
    // There are three kinds. Lists give an integer range from 0 to the last choice with a step of
    // 1, so Kick's ten choices end at 9. Switches carry just the switch flag, and continuous
    // parameters no flags at all. Short labels keep the first seven characters, as in "W1 Thre"
    // for "W1 Threshold".
    const struct {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
        int32_t minInteger;
        int32_t maxInteger;
        int32_t step;
    } cases[] = {
        {tundrix::kKick, "Kick", "Kick", kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep, 0, 9, 1},
        {tundrix::kPattern, "Pattern", "Pattern", 0xA, 0, 4, 1},
        {tundrix::kKeyKind, "Key Signal", "Key Sig", 0xA, 0, 1, 1},
        {tundrix::kGhost, "Ghost", "Ghost", kVstParameterIsSwitch, 0, 0, 0},
        {tundrix::kStep1 + 9, "Step 10", "Step 10", kVstParameterIsSwitch, 0, 0, 0},
        {tundrix::kLevel, "Kick Level", "Kick Le", 0, 0, 0, 0},
        {tundrix::kThreshold, "W1 Threshold", "W1 Thre", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Buffer buffer;
        ASSERT_EQ(instance.call(effGetParameterProperties, c.index, 0, buffer.bytes), 1) << c.label;
        EXPECT_EQ(buffer.written(), sizeof(VstParameterProperties));
        VstParameterProperties properties;
        std::memcpy(&properties, buffer.bytes, sizeof properties);
        EXPECT_STREQ(properties.label, c.label);
        EXPECT_STREQ(properties.shortLabel, c.shortLabel);
        EXPECT_EQ(properties.flags, c.flags) << c.label;
        EXPECT_EQ(properties.minInteger, c.minInteger) << c.label;
        EXPECT_EQ(properties.maxInteger, c.maxInteger) << c.label;
        EXPECT_EQ(properties.stepInteger, c.step) << c.label;
        // The large step equals the small one: 1 for lists and 0 for everything else.
        EXPECT_EQ(properties.largeStepInteger, c.step) << c.label;
        // Zero for continuous parameters too, so no float step is offered to the host.
        EXPECT_EQ(properties.stepFloat, 0.0f);
        EXPECT_EQ(properties.displayIndex, 0);
        EXPECT_EQ(properties.category, 0);
        EXPECT_EQ(properties.categoryLabel[0], 0);
    }
}

TEST_F(Dispatcher, String2ParameterByKind) {
    // Stored ahead of every case, so a refused text shows up as this value left in place. It must
    // differ from the results the accepted texts give.
    const float before = 0.25f;
    // The level runs from -40 to 6 dB, a span of 46. So -6.5 dB becomes 33.5 / 46, about 0.728,
    // and 3 dB becomes 43 / 46, about 0.935.
    const float levelAtMinus6_5 = (-6.5f - -40.0f) / (6.0f - -40.0f);
    const float levelAt3 = (3.0f - -40.0f) / (6.0f - -40.0f);
    // Each kind reads text by its own rules. Switches take on and off in two spellings each, or a
    // number that snaps to an end, so "0.2" gives 0. Lists take only an exact choice name, not its
    // number. Levels skip leading spaces and a trailing unit, clamp to the range, so 100 gives
    // 1.0, and refuse NaN in any spelling listed.
    const struct {
        int32_t index;
        const char* text;
        intptr_t answer;
        float normalized;
    } cases[] = {
        {tundrix::kGhost, "on", 1, 1.0f},          {tundrix::kGhost, "On", 1, 1.0f},
        {tundrix::kGhost, "off", 1, 0.0f},         {tundrix::kGhost, "Off", 1, 0.0f},
        {tundrix::kGhost, "OFF", 0, before},       {tundrix::kGhost, "1", 1, 1.0f},
        {tundrix::kGhost, "0.2", 1, 0.0f},         {tundrix::kPattern, "Half Time", 1, 0.5f},
        {tundrix::kPattern, "Custom 16", 1, 1.0f}, {tundrix::kPattern, "half time", 0, before},
        {tundrix::kPattern, "2", 0, before},       {tundrix::kLevel, "-6.5", 1, levelAtMinus6_5},
        {tundrix::kLevel, "  3 dB", 1, levelAt3},  {tundrix::kLevel, "100", 1, 1.0f},
        {tundrix::kLevel, "-1e300", 1, 0.0f},      {tundrix::kLevel, "abc", 0, before},
        {tundrix::kLevel, "", 0, before},          {tundrix::kLevel, "nan", 0, before},
        {tundrix::kLevel, "-NaN(1)", 0, before},
    };
    for (const auto& c : cases) {
        // Also sets switches and lists to 0.25, which a refused text must leave as it is: setting
        // a parameter does not snap the stored value to a choice.
        instance.setParameter(c.index, before);
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(instance.call(effString2Parameter, c.index, 0, text), c.answer) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(instance.getParameter(c.index), c.normalized) << '"' << c.text << '"';
    }
}

TEST_F(Dispatcher, SetParameterClampsAndIgnoresBadIndices) {
    const struct {
        float value;
        float stored;
    } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    // Values are compared exactly, so one within 0 to 1 must come back without rounding.
    for (const auto& c : cases) {
        instance.setParameter(tundrix::kTune, c.value);
        EXPECT_EQ(instance.getParameter(tundrix::kTune), c.stored) << c.value;
    }
    instance.setParameter(tundrix::kTune, 0.4f);
    // NaN cannot be clamped to either end, so it must be dropped and the earlier 0.4 kept.
    instance.setParameter(tundrix::kTune, std::nanf(""));
    EXPECT_EQ(instance.getParameter(tundrix::kTune), 0.4f);
    // One below the range, one just past it and one far outside. Reading such an index gives 0.
    for (int32_t index : {-1, static_cast<int32_t>(tundrix::kNumParams), 1 << 30}) {
        instance.setParameter(index, 0.7f);
        EXPECT_EQ(instance.getParameter(index), 0.0f) << index;
    }
    // Looks for a bad index that ended up on a real parameter. This works only while no parameter
    // defaults to exactly 0.7 normalised; a new one that did would fail here. Tune is left out
    // because it has its own check below.
    for (int32_t index = 0; index < tundrix::kNumParams; ++index) {
        if (index != tundrix::kTune) {
            EXPECT_NE(instance.getParameter(index), 0.7f) << index;
        }
    }
    EXPECT_EQ(instance.getParameter(tundrix::kTune), 0.4f);
}

TEST_F(Dispatcher, ChunkAddressGoesToTheHostsSlot) {
    // A non-null marker that is never dereferenced. It shows whether the plug-in wrote an address
    // into the slot, which a null start could not tell apart from a null answer.
    void* const before = reinterpret_cast<void*>(uintptr_t{0x1});
    void* slot = before;
    const intptr_t size = instance.call(effGetChunk, 0, 0, &slot);
    // Has to stop the test on failure, since the four signature bytes are read from the slot next.
    ASSERT_GT(size, 12);
    ASSERT_NE(slot, before);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(slot), 4), "MPCP");
    // Copied before the set calls, so the final restore does not depend on the memory the plug-in
    // handed out.
    const std::string chunk(static_cast<const char*>(slot), static_cast<size_t>(size));
    // Negative sizes must be refused even though the data behind the pointer is a valid chunk;
    // -size would pass a check that ignored the sign.
    EXPECT_EQ(instance.call(effSetChunk, 0, -1, slot), 0);
    EXPECT_EQ(instance.call(effSetChunk, 0, -size, slot), 0);
    EXPECT_EQ(instance.call(effSetChunk, 0, size, const_cast<char*>(chunk.data())), 1);
}

TEST_F(Dispatcher, CloseAnswersZero) {
    EXPECT_EQ(instance.call(effClose), 0);
    // In VST 2 effClose is the last call a plug-in receives and its record must not be used
    // afterwards, so the pointer is cleared before the fixture is torn down.
    instance.effect = nullptr;
}

}  // namespace

// Blocks driven through the record: configuration, the time request and
// what reaches the host.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

// The comparison is exact: negative zero passes, NaN fails because it is unequal to everything,
// and an instance without output samples passes too.
bool allZero(const Instance& instance) {
    for (const auto& channel : instance.outputs) {
        for (float sample : channel) {
            if (sample != 0.0f) return false;
        }
    }
    return true;
}

// A host-side event list with room for every entry.
class EventList {
public:
    // The pointers written here lead into this object's own copy of the events, so that vector
    // must not grow afterwards, and a copied EventList would still point into the original. Count
    // and pointers go in by memcpy because the storage is plain bytes. Three events get room for
    // four pointers.
    explicit EventList(const std::vector<VstMidiEvent>& midiEvents) : events(midiEvents) {
        bytes.resize(offsetof(VstEvents, events) + events.size() * sizeof(VstEvent*) + sizeof(VstEvent*));
        const int32_t count = static_cast<int32_t>(events.size());
        std::memcpy(bytes.data() + offsetof(VstEvents, numEvents), &count, sizeof count);
        for (size_t i = 0; i < events.size(); ++i) {
            VstMidiEvent* event = &events[i];
            std::memcpy(bytes.data() + offsetof(VstEvents, events) + i * sizeof event, &event, sizeof event);
        }
    }
    void* list() { return bytes.data(); }

private:
    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> bytes;
};

// Status 0x90 is a note-on for the first MIDI channel, here with velocity 100. The frame goes
// through unchecked, so callers can pass a negative one.
VstMidiEvent noteOn(int32_t frame, uint8_t key) {
    VstMidiEvent event = {};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    event.deltaFrames = frame;
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = static_cast<char>(key);
    event.midiData[2] = 100;
    return event;
}

class BlockProcessing : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the effect
    // without checking it again.
    void SetUp() override { ASSERT_NE(instance.effect, nullptr); }
    ScriptedHost scripted;
    Instance instance;
};

TEST_F(BlockProcessing, BlockBeforeMainsOnRunsAndClearsOutputs) {
    instance.processBlock(64);
    EXPECT_TRUE(allZero(instance));
    // Mains being off does not suppress the time request.
    EXPECT_EQ(scripted.count(audioMasterGetTime), 1);
}

TEST_F(BlockProcessing, EachBlockAsksForTimeOnceWithTheFullRequest) {
    instance.call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance.call(effSetBlockSize, 0, 256);
    instance.call(effMainsChanged, 0, 1);
    // Drops the requests made during construction and setup, so the five blocks alone account for
    // the five entries. The 1024-frame block is larger than the 256 announced.
    scripted.requests.clear();
    for (int32_t frames : {256, 100, 1, 1024, 256}) instance.processBlock(frames);
    ASSERT_EQ(scripted.requests.size(), 5u);
    for (const host::HostRequest& request : scripted.requests) {
        EXPECT_EQ(request.opcode, audioMasterGetTime);
        EXPECT_EQ(request.effect, instance.effect);
        EXPECT_EQ(request.index, 0);
        // Compared as a whole, so one flag more or fewer in the request fails the test.
        EXPECT_EQ(request.value, 0x3E00);
        EXPECT_EQ(request.ptr, nullptr);
        EXPECT_EQ(request.option, 0.0f);
    }
    EXPECT_TRUE(allZero(instance));
}

TEST_F(BlockProcessing, BlocksBelowOneFrameAreIgnored) {
    // Every channel pointer is null and both frame counts are below one; the block must end before
    // it asks the host for the time.
    float* none[4] = {};
    instance.effect->processReplacing(instance.effect, nullptr, none, 0);
    instance.effect->processReplacing(instance.effect, nullptr, none, -5);
    EXPECT_EQ(scripted.count(audioMasterGetTime), 0);
}

TEST_F(BlockProcessing, NullOutputChannelsAreSkipped) {
    // Filled with ones so that silence has to be written. Channel 1 must be cleared although
    // channel 0 before it is null, which rules out stopping at the first null channel.
    std::vector<float> kept(32, 1.0f);
    float* outputs[4] = {nullptr, kept.data(), nullptr, nullptr};
    instance.effect->processReplacing(instance.effect, nullptr, outputs, 32);
    for (float sample : kept) ASSERT_EQ(sample, 0.0f);
}

TEST_F(BlockProcessing, TransportAnswersOfAnyKindAreTakenSafely) {
    instance.call(effMainsChanged, 0, 1);
    scripted.answersTime = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int32_t flags;
        double tempo;
        double ppq;
    } answers[] = {
        {kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid, 128.0, 0.0},
        {kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid, nan, nan},
        {kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid, inf, -inf},
        {kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid, 0.0, 1e300},
        {kVstTransportPlaying, 0.0, 0.0},
    };
    // The middle answers flag tempo and position as valid while holding NaN, infinity or 1e300,
    // and the last flags neither. The structure is reset each time so nothing carries over from
    // the answer before. The audio is not checked, only that each block asks once and sends no
    // events.
    for (const auto& answer : answers) {
        scripted.timeInfo = {};
        scripted.timeInfo.flags = answer.flags;
        scripted.timeInfo.tempo = answer.tempo;
        scripted.timeInfo.ppqPos = answer.ppq;
        scripted.timeInfo.sampleRate = 44100.0;
        instance.processBlock(128);
    }
    EXPECT_EQ(scripted.count(audioMasterGetTime), 5);
    EXPECT_EQ(scripted.count(audioMasterProcessEvents), 0);
}

TEST_F(BlockProcessing, MidiIsAcceptedAndNoMidiGoesBack) {
    instance.call(effMainsChanged, 0, 1);
    std::vector<VstMidiEvent> events;
    // The offsets run from -50 to 149 and start again every 200 events: i = 0 gives -50, i = 50
    // gives 0, i = 199 gives 149. With a 64-frame block, events fall before, inside and after it,
    // and out of order.
    for (int32_t i = 0; i < 1100; ++i) events.push_back(noteOn(i % 200 - 50, 36));
    EventList list(events);
    EXPECT_EQ(instance.call(effProcessEvents, 0, 0, list.list()), 1);
    instance.processBlock(64);
    EXPECT_EQ(scripted.count(audioMasterProcessEvents), 0);
    EXPECT_EQ(scripted.count(audioMasterAutomate), 0);
}

TEST_F(BlockProcessing, ReconfigurationBetweenBlocks) {
    const struct {
        float rate;
        intptr_t blockSize;
        int32_t frames;
    } steps[] = {{44100.0f, 512, 512}, {96000.0f, 0, 256}, {48000.0f, 64, 2048}, {22050.0f, -1, 7}};
    // Mains go off before each change and on after it. Block sizes of 0 and -1 get the same answer
    // as usable ones, and 2048 frames run after only 64 were announced. The second block runs on
    // whatever state the first one left.
    for (const auto& step : steps) {
        instance.call(effMainsChanged, 0, 0);
        EXPECT_EQ(instance.call(effSetSampleRate, 0, 0, nullptr, step.rate), 0);
        EXPECT_EQ(instance.call(effSetBlockSize, 0, step.blockSize), 0);
        EXPECT_EQ(instance.call(effMainsChanged, 0, 1), 0);
        instance.processBlock(step.frames);
        instance.processBlock(step.frames);
        EXPECT_TRUE(allZero(instance)) << step.rate;
    }
}

TEST_F(BlockProcessing, UnusableSampleRatesAreRefusedQuietly) {
    for (float rate : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()}) {
        // The answer is 0 for usable rates as well, so a refusal cannot be read from it; the test
        // relies on the following block still running and staying silent. From the second rate on,
        // mains are already on when the rate is set.
        EXPECT_EQ(instance.call(effSetSampleRate, 0, 0, nullptr, rate), 0);
        instance.call(effMainsChanged, 0, 1);
        instance.processBlock(64);
        EXPECT_TRUE(allZero(instance)) << rate;
    }
}

}  // namespace

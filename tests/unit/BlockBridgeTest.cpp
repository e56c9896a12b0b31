// What process receives from the block bridge: sorted, clamped MIDI, the
// host's transport, cleared outputs, flush-to-zero; and MIDI sent back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/FlushToZero.h"
#include "core/Plugin.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/Dispatcher.h"
#include "vst/Instance.h"
#include "vst/TimeAnswer.h"
#include "vst/abi/VstRecords.h"

namespace {

using namespace mpc;

// Records what its process received.
class RecordingPlugin : public Plugin {
public:
    // The defaults, no inputs and two outputs, suit the MIDI and transport tests; tests about
    // channel clearing pass their own counts.
    RecordingPlugin(int32_t inputs = 0, int32_t outputs = 2) {
        numInputs = inputs;
        numOutputs = outputs;
        isInstrument = true;
    }
    // Takes its copies before doing anything else, so a test can look at them after the block has
    // returned. It writes nothing to the outputs, so whatever a test finds in the buffers
    // afterwards was put there by the bridge or by the test itself.
    void process(const ProcessContext& context) override {
        ++blocks;
        received = context;
        // The messages are copied out because context.events points into the instance's own array,
        // whose count is back at zero once the block is over.
        events.assign(context.events, context.events + context.numEvents);
        // The floating-point state has to be read inside the call, since the caller's state is
        // back in place when processBlock returns.
        floatState = FlushToZeroScope::read();
        outputsAtStart.clear();
        for (int32_t k = 0; k < context.numOutputs; ++k) {
            const float* channel = context.outputs[k];
            if (channel == nullptr) {
                // A null channel still gets an entry, an empty one, so that outputsAtStart[k]
                // stays the record of output k.
                outputsAtStart.emplace_back();
            } else {
                outputsAtStart.emplace_back(channel, channel + context.numFrames);
            }
        }
        // Queues the prepared messages as a plug-in would send them. The bound keeps writes inside
        // midiOut; messages of echo beyond the free room are left out.
        for (const MidiMessage& message : echo) {
            if (numMidiOut < kMaxMidiMessages) midiOut[numMidiOut++] = message;
        }
        // Throwing comes last, so the records above are complete even for a block that fails.
        if (throwInProcess) throw std::runtime_error("process failed");
    }

    int blocks = 0;
    // This is a shallow copy. Its counts and figures stay good, but the outputs pointer of a block
    // run by playBlock refers to buffers that are gone once playBlock returns, so compare such
    // addresses at most and read samples from outputsAtStart.
    ProcessContext received = {};
    std::vector<MidiMessage> events;
    uint32_t floatState = 0;
    std::vector<std::vector<float>> outputsAtStart;
    std::vector<MidiMessage> echo;
    bool throwInProcess = false;
};

using host::EventList;

// A list entry of a kind other than MIDI.
VstMidiEvent sysExEvent(int32_t frame) {
    // Starts from a well-formed note message and changes nothing but the type, so if the type were
    // not looked at, the entry would turn up in process as one MIDI message too many.
    VstMidiEvent event = host::midiEvent(frame, 0x90);
    event.type = kVstSysExType;
    return event;
}

// Owns sample buffers and offers them as the array of channel pointers that processBlock takes.
// The pointers refer into data, so the inner vectors must not be resized, and a copy of this
// struct would still point at the buffers of the one it was copied from.
struct Channels {
    // The fill defaults to 1 rather than 0, so that clearing a buffer leaves a visible change.
    Channels(int32_t count, int32_t frames, float fill = 1.0f)
        : data(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), fill)) {
        for (auto& channel : data) pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// A VST instance around a recording plug-in.
struct Bridge {
    // The instance takes ownership of the plug-in, and the cast back is valid because that very
    // object was made here as a RecordingPlugin. The instance must be declared before the
    // reference, as members are initialised in order of declaration and plugin is taken from it.
    explicit Bridge(int32_t inputs = 0, int32_t outputs = 2)
        : instance(std::make_unique<RecordingPlugin>(inputs, outputs)),
          plugin(static_cast<RecordingPlugin&>(instance.plugin())) {}
    vst::Instance instance;
    RecordingPlugin& plugin;
};

// Runs one block with fresh outputs and a null input list, so it is for plug-ins that declare no
// inputs. The outputs die on return; a test that needs to look at the buffers calls processBlock
// itself.
void playBlock(vst::Instance& instance, int32_t frames) {
    Channels outputs(instance.plugin().numOutputs, frames);
    instance.processBlock(nullptr, outputs.pointers.data(), frames);
}

TEST(BlockBridgeMidi, SortedStablyByFrame) {
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList list;
    // The first data byte numbers the messages by arrival. Frames 5, 2, 2, 9 must come out as 2,
    // 2, 5, 9 with arrivals 2, 3, 1, 4. The two at frame 2 are a note-on followed by a note-off,
    // and swapping them would leave the note sounding, hence the need for a stable sort.
    list.addMidi(5, 0x90, 1);
    list.addMidi(2, 0x90, 2);
    list.addMidi(2, 0x80, 3);
    list.addMidi(9, 0x90, 4);
    instance.handleEvents(list.list());
    playBlock(instance, 64);
    ASSERT_EQ(plugin.events.size(), 4u);
    const int32_t frames[] = {2, 2, 5, 9};
    const uint8_t arrival[] = {2, 3, 1, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin.events[i].frame, frames[i]) << i;
        EXPECT_EQ(plugin.events[i].data1, arrival[i]) << i;
    }
    // The plug-in is handed the instance's own array, not a copy of it.
    EXPECT_EQ(plugin.received.events, instance.midiIn);
    EXPECT_EQ(plugin.received.numEvents, 4);
}

TEST(BlockBridgeMidi, FramesOutsideTheBlockAreClamped) {
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList list;
    // In a block of 64 the last valid frame is 63, so 100 and 64 become 63, -3 becomes 0, and 63
    // stays. Sorting the raw frames gives -3, 63, 64, 100, which is arrivals 2, 3, 4, 1. Clamping
    // first would tie three messages at 63 and leave them in arrival order, 2, 1, 3, 4.
    list.addMidi(100, 0x90, 1);
    list.addMidi(-3, 0x90, 2);
    list.addMidi(63, 0x90, 3);
    list.addMidi(64, 0x90, 4);
    instance.handleEvents(list.list());
    playBlock(instance, 64);
    ASSERT_EQ(plugin.events.size(), 4u);
    const int32_t frames[] = {0, 63, 63, 63};
    const uint8_t arrival[] = {2, 3, 4, 1};  // sorted first, then clamped
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin.events[i].frame, frames[i]) << i;
        EXPECT_EQ(plugin.events[i].data1, arrival[i]) << i;
    }
}

TEST(BlockBridgeMidi, SurplusBeyond1024IsDropped) {
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList first;
    // The index is spread over both data bytes, seven bits in the first and the rest in the
    // second, so a message can be told from one 128 places away. Index 1023 becomes 127 and 7.
    for (int i = 0; i < 1030; ++i) first.addMidi(0, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i >> 7));
    instance.handleEvents(first.list());
    EXPECT_EQ(instance.numMidiIn, 1024);
    // A further list arriving before the block finds no room either: it neither replaces a message
    // already held nor raises the count.
    EventList second;
    second.addMidi(0, 0x90, 99);
    instance.handleEvents(second.list());
    EXPECT_EQ(instance.numMidiIn, 1024);
    playBlock(instance, 32);
    ASSERT_EQ(plugin.events.size(), 1024u);
    // The last message held is number 1023, which shows that the earliest ones are kept and the
    // late ones dropped.
    EXPECT_EQ(plugin.events[1023].data1, 1023 & 0x7F);
    EXPECT_EQ(plugin.events[1023].data2, 1023 >> 7);
}

TEST(BlockBridgeMidi, OtherEventKindsAndNullEntriesAreSkipped) {
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList list;
    list.addMidi(1, 0x90, 1);
    list.add(sysExEvent(2));
    list.addNull();
    list.addMidi(3, 0x80, 2);
    instance.handleEvents(list.list());
    // Neither a null list nor an empty one disturbs what was collected before, since calls of
    // handleEvents add up until the next block. Both messages of the first list must still arrive.
    instance.handleEvents(nullptr);
    EventList empty;
    instance.handleEvents(empty.list());
    playBlock(instance, 16);
    ASSERT_EQ(plugin.events.size(), 2u);
    EXPECT_EQ(plugin.events[0].data1, 1);
    EXPECT_EQ(plugin.events[1].data1, 2);
}

TEST(BlockBridgeMidi, SizeFromStatus) {
    // Sizes count the status byte. For channel messages the upper four bits decide, so 0xC5 and
    // 0xDF give 2 like 0xC0 and 0xD0; system messages differ one by one, as 0xF2 with 3 and 0xF1
    // with 2. 0x40 is no status byte at all and still gets 3.
    const struct {
        uint8_t status;
        uint8_t size;
    } cases[] = {{0xC5, 2}, {0xD0, 2}, {0xDF, 2}, {0xC0, 2}, {0xF2, 3}, {0xF1, 2}, {0xF3, 2}, {0xF0, 1},
                 {0xF8, 1}, {0xFF, 1}, {0xF6, 1}, {0x90, 3}, {0x80, 3}, {0xBF, 3}, {0xE0, 3}, {0x40, 3}};
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList list;
    // All messages share frame 0, so the stable sort keeps them in table order and index i below
    // matches cases[i].
    for (const auto& c : cases) list.addMidi(0, c.status, 1, 2);
    instance.handleEvents(list.list());
    playBlock(instance, 8);
    ASSERT_EQ(plugin.events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plugin.events[i].status, cases[i].status);
        EXPECT_EQ(plugin.events[i].size, cases[i].size) << std::hex << int{cases[i].status};
        // Both data bytes come through even where the size says they do not belong to the message,
        // as for 0xF8 with size 1.
        EXPECT_EQ(plugin.events[i].data1, 1);
        EXPECT_EQ(plugin.events[i].data2, 2);
    }
}

TEST(BlockBridgeMidi, DeliveredOnceAndDroppedByMainsOn) {
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    EventList list;
    list.addMidi(0, 0x90, 1);
    instance.handleEvents(list.list());
    playBlock(instance, 16);
    EXPECT_EQ(plugin.events.size(), 1u);
    // The count is cleared by the block itself, so the next block without new events has to
    // deliver nothing.
    EXPECT_EQ(instance.numMidiIn, 0);
    playBlock(instance, 16);
    EXPECT_TRUE(plugin.events.empty());
    instance.handleEvents(list.list());
    EffectRecord record = {};
    record.object = &instance;
    // Switching on with messages pending discards them, so events collected before the switch do
    // not sound in the first block after it. The record carries the instance in object, which is
    // how this call is tied to it.
    dispatch(&record, effMainsChanged, 0, 1, nullptr, 0.0f);
    playBlock(instance, 16);
    EXPECT_TRUE(plugin.events.empty());
}

TEST(BlockBridgeOutputs, SeparateOutputsAreZeroedSharedOnesKept) {
    Bridge bridge(2, 3);
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    Channels inputs(2, 16, 0.5f);
    std::vector<float> separate(16, 1.0f);
    // Output 0 is the buffer of input 1, so sharing has to be found across different channel
    // numbers, not just between channels of the same index. Clearing it would wipe the input
    // before process could read it. Output 1 has its own buffer and must be zeroed, and output 2
    // is null and must be passed over.
    float* outputs[3] = {inputs.pointers[1], separate.data(), nullptr};
    instance.processBlock(inputs.pointers.data(), outputs, 16);
    ASSERT_EQ(plugin.blocks, 1);
    for (float sample : inputs.data[1]) EXPECT_EQ(sample, 0.5f);
    // This looks at the copy taken on entry to process, which proves that the clearing happens
    // before the plug-in runs.
    for (float sample : plugin.outputsAtStart[1]) EXPECT_EQ(sample, 0.0f);
    EXPECT_EQ(plugin.received.inputs, inputs.pointers.data());
    EXPECT_EQ(plugin.received.outputs, outputs);
    EXPECT_EQ(plugin.received.numInputs, 2);
    EXPECT_EQ(plugin.received.numOutputs, 3);
    EXPECT_EQ(plugin.received.numFrames, 16);
}

TEST(BlockBridgeOutputs, OnlyTheBlockLengthIsCleared) {
    Bridge bridge(0, 1);
    vst::Instance& instance = bridge.instance;
    std::vector<float> channel(32, 1.0f);
    float* outputs[1] = {channel.data()};
    // The buffer is longer than the block: samples 0 to 19 become 0, while 20 to 31 lie beyond
    // what the host offered for this block and must keep their 1.
    instance.processBlock(nullptr, outputs, 20);
    for (size_t i = 0; i < channel.size(); ++i) EXPECT_EQ(channel[i], i < 20 ? 0.0f : 1.0f) << i;
}

TEST(BlockBridgeOutputs, WithoutInputsEveryOutputIsCleared) {
    // Input pointers are not compared when the plug-in declares none.
    Bridge bridge(0, 1);
    vst::Instance& instance = bridge.instance;
    std::vector<float> channel(8, 1.0f);
    float* inputs[1] = {channel.data()};
    float* outputs[1] = {channel.data()};
    // With declared inputs this same sharing would spare the buffer, as in the test of separate
    // and shared outputs.
    instance.processBlock(inputs, outputs, 8);
    for (float sample : channel) EXPECT_EQ(sample, 0.0f);
}

TEST(BlockBridgeFloatingPoint, FlushToZeroDuringTheBlockOnlyAndAfterFailure) {
    const uint32_t before = FlushToZeroScope::read();
    // If the flush bits were already set on entry, the checks below would pass without the bridge
    // doing anything, so the test demands a state in which they are not all set.
    ASSERT_NE(before & FlushToZeroScope::kFlushBits, FlushToZeroScope::kFlushBits);
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
    playBlock(instance, 8);
    EXPECT_EQ(plugin.floatState & FlushToZeroScope::kFlushBits, FlushToZeroScope::kFlushBits);
    EXPECT_EQ(FlushToZeroScope::read(), before);
    plugin.throwInProcess = true;
    // The exception has to leave processBlock rather than be swallowed, and the caller's
    // floating-point state must be restored on that way out as well.
    EXPECT_THROW(playBlock(instance, 8), std::runtime_error);
    EXPECT_EQ(FlushToZeroScope::read(), before);
}

// Joins a bridge to a scripted host by filling in the instance's host link directly. Tests change
// scripted.timeInfo or answersTime between blocks and then read what the plug-in received.
class BlockBridgeHost : public ::testing::Test {
protected:
    void SetUp() override {
        scripted.answersTime = true;
        instance.host.callback = &host::ScriptedHost::callback;
        instance.host.effect = &record;
    }
    // samplePosition is left out here, so a test that cares about it checks it separately.
    void expectDefaults(const ProcessContext& c, bool hasTransport) {
        EXPECT_EQ(c.hasTransport, hasTransport);
        EXPECT_FALSE(c.playing);
        EXPECT_FALSE(c.recording);
        EXPECT_FALSE(c.looping);
        EXPECT_FALSE(c.tempoValid);
        EXPECT_FALSE(c.ppqValid);
        EXPECT_EQ(c.tempo, 120.0);
        EXPECT_EQ(c.ppqPosition, 0.0);
        EXPECT_EQ(c.barStartPpq, 0.0);
        EXPECT_EQ(c.loopStartPpq, 0.0);
        EXPECT_EQ(c.loopEndPpq, 0.0);
        EXPECT_EQ(c.timeSigNumerator, 4);
        EXPECT_EQ(c.timeSigDenominator, 4);
    }
    // The block's transport fields, bit for bit, against the answer read
    // afresh and the follower's full path on reference.
    void expectFilledAfresh(PositionFollower& reference, double rate, int32_t frames) {
        // Comparing bits makes a NaN equal to itself and tells -0.0 from 0.0, neither of which ==
        // on doubles does. The random tests need this because they feed sample positions that are
        // NaN.
        auto bits = [](double v) {
            uint64_t u;
            std::memcpy(&u, &v, sizeof u);
            return u;
        };
        // Rebuilds the expected fields by the plain route. The reference follower carries its
        // state from block to block, so this must run exactly once after each block, with that
        // block's rate and length, or the two sides drift apart.
        ProcessContext expected{};
        if (scripted.answersTime) {
            vst::readTimeAnswer(expected, reinterpret_cast<const unsigned char*>(&scripted.timeInfo));
            followPositionFully(reference, vst::positionOf(expected), rate);
            // The follower's position replaces the host's figure just while playing with a valid
            // position; otherwise the figure stays as the answer gave it. It is taken before the
            // follower advances, so that it belongs to the start of this block.
            if (expected.playing && expected.ppqValid) expected.ppqPosition = quarterNotesNow(reference, rate);
            advanceFollower(reference, frames);
        } else {
            vst::setDefaultTransport(expected);
            // A block without an answer breaks the chain of positions, so following starts anew
            // with the next answer.
            resetFollower(reference);
        }
        const ProcessContext& c = plugin.received;
        ASSERT_EQ(c.hasTransport, expected.hasTransport);
        ASSERT_EQ(c.playing, expected.playing);
        ASSERT_EQ(c.recording, expected.recording);
        ASSERT_EQ(c.looping, expected.looping);
        ASSERT_EQ(c.tempoValid, expected.tempoValid);
        ASSERT_EQ(c.ppqValid, expected.ppqValid);
        ASSERT_EQ(bits(c.tempo), bits(expected.tempo));
        ASSERT_EQ(bits(c.ppqPosition), bits(expected.ppqPosition));
        ASSERT_EQ(bits(c.barStartPpq), bits(expected.barStartPpq));
        ASSERT_EQ(bits(c.loopStartPpq), bits(expected.loopStartPpq));
        ASSERT_EQ(bits(c.loopEndPpq), bits(expected.loopEndPpq));
        ASSERT_EQ(bits(c.samplePosition), bits(expected.samplePosition));
        ASSERT_EQ(c.timeSigNumerator, expected.timeSigNumerator);
        ASSERT_EQ(c.timeSigDenominator, expected.timeSigDenominator);
    }
    host::ScriptedHost scripted;
    // The record and the scripted host are declared before the bridge, so they outlive the
    // instance that points at them. The two references below need the bridge to exist first.
    EffectRecord record = {};
    Bridge bridge;
    RecordingPlugin& plugin = bridge.plugin;
    vst::Instance& instance = bridge.instance;
};

TEST_F(BlockBridgeHost, DefaultsWithoutAHostOrAnAnswer) {
    scripted.answersTime = false;
    playBlock(instance, 8);
    expectDefaults(plugin.received, false);
    EXPECT_EQ(plugin.received.samplePosition, 0.0);
    // The bridge asks once per block, and no second request follows when the host gives no answer.
    ASSERT_EQ(scripted.requests.size(), 1u);
    const host::HostRequest& request = scripted.requests[0];
    EXPECT_EQ(request.effect, &record);
    EXPECT_EQ(request.opcode, audioMasterGetTime);
    EXPECT_EQ(request.index, 0);
    EXPECT_EQ(request.value, 0x3E00);
    EXPECT_EQ(request.ptr, nullptr);
    EXPECT_EQ(request.option, 0.0f);

    for (bool withCallback : {false, true}) {
        scripted.requests.clear();
        // The two rounds each lack one half of the link: first the callback is null, then the
        // effect. In both the host must not be asked at all, and the prepared answer, playing at
        // tempo 90, would show in the fields if it had been.
        instance.host.callback = withCallback ? &host::ScriptedHost::callback : nullptr;
        instance.host.effect = withCallback ? nullptr : &record;
        scripted.answersTime = true;
        scripted.timeInfo.flags = kVstTransportPlaying | kVstTempoValid;
        scripted.timeInfo.tempo = 90.0;
        playBlock(instance, 8);
        expectDefaults(plugin.received, false);
        EXPECT_TRUE(scripted.requests.empty());
    }
}

// One host answer holding a value in every field; its flags decide which of
// them reach process. A field without its bit keeps its default.
TEST_F(BlockBridgeHost, EachFieldComesFromTheAnswerOnlyWithItsBit) {
    constexpr int32_t kAll = kVstTransportPlaying | kVstTransportRecording | kVstTransportCycleActive |
                             kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
    // The first row sets all the bits, and the others one bit each, so a field that reacts to the
    // wrong bit shows up. With the tempo bit alone, tempo is 133.5 while the position stays 0 and
    // the time signature 4/4.
    const struct {
        int32_t flags;
        bool playing, recording, looping, tempoValid, ppqValid;
        double tempo, ppq, barStart, loopStart, loopEnd;
        int32_t numerator, denominator;
    } cases[] = {
        {kAll, true, true, true, true, true, 133.5, 17.25, 16.0, 8.0, 24.0, 7, 8},
        {kVstTransportPlaying, true, false, false, false, false, 120.0, 0.0, 0.0, 0.0, 0.0, 4, 4},
        {kVstTransportRecording, false, true, false, false, false, 120.0, 0.0, 0.0, 0.0, 0.0, 4, 4},
        {kVstTransportCycleActive, false, false, true, false, false, 120.0, 0.0, 0.0, 0.0, 0.0, 4, 4},
        {kVstTempoValid, false, false, false, true, false, 133.5, 0.0, 0.0, 0.0, 0.0, 4, 4},
        {kVstPpqPosValid, false, false, false, false, true, 120.0, 17.25, 0.0, 0.0, 0.0, 4, 4},
        {kVstBarsValid, false, false, false, false, false, 120.0, 0.0, 16.0, 0.0, 0.0, 4, 4},
        {kVstCyclePosValid, false, false, false, false, false, 120.0, 0.0, 0.0, 8.0, 24.0, 4, 4},
        {kVstTimeSigValid, false, false, false, false, false, 120.0, 0.0, 0.0, 0.0, 0.0, 7, 8},
    };
    // Apart from samplePos, the values differ from the defaults on purpose, so a default can't be
    // mistaken for a copied value; samplePos is expected in every row, whatever the flags.
    scripted.timeInfo.samplePos = 44100.0;
    scripted.timeInfo.ppqPos = 17.25;
    scripted.timeInfo.tempo = 133.5;
    scripted.timeInfo.barStartPos = 16.0;
    scripted.timeInfo.cycleStartPos = 8.0;
    scripted.timeInfo.cycleEndPos = 24.0;
    scripted.timeInfo.timeSigNumerator = 7;
    scripted.timeInfo.timeSigDenominator = 8;
    // The rate expected in the context is the one set on the plug-in.
    plugin.setSampleRate(48000.0);
    for (const auto& row : cases) {
        scripted.timeInfo.flags = row.flags;
        playBlock(instance, 8);
        const ProcessContext& c = plugin.received;
        SCOPED_TRACE(row.flags);
        EXPECT_TRUE(c.hasTransport);
        EXPECT_EQ(c.playing, row.playing);
        EXPECT_EQ(c.recording, row.recording);
        EXPECT_EQ(c.looping, row.looping);
        EXPECT_EQ(c.tempoValid, row.tempoValid);
        EXPECT_EQ(c.ppqValid, row.ppqValid);
        EXPECT_EQ(c.tempo, row.tempo);
        EXPECT_EQ(c.ppqPosition, row.ppq);
        EXPECT_EQ(c.barStartPpq, row.barStart);
        EXPECT_EQ(c.loopStartPpq, row.loopStart);
        EXPECT_EQ(c.loopEndPpq, row.loopEnd);
        EXPECT_EQ(c.timeSigNumerator, row.numerator);
        EXPECT_EQ(c.timeSigDenominator, row.denominator);
        EXPECT_EQ(c.samplePosition, 44100.0);
        EXPECT_EQ(c.sampleRate, 48000.0);
    }
}

TEST_F(BlockBridgeHost, NonFiniteTempoOrPositionCountsAsNotGiven) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double tempo;
        double ppq;
        bool tempoValid;
        bool ppqValid;
    } cases[] = {{nan, 4.0, false, true},
                 {inf, nan, false, false},
                 {-inf, 2.0, false, true},
                 {100.0, inf, true, false},
                 {100.0, -inf, true, false}};
    for (const auto& c : cases) {
        // The flags claim that both figures are valid, so the figure itself has to decide. A bad
        // one costs its own field alone: tempo NaN with position 4 gives tempo 120, marked not
        // valid, while 4 arrives unchanged.
        scripted.timeInfo.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
        scripted.timeInfo.tempo = c.tempo;
        scripted.timeInfo.ppqPos = c.ppq;
        playBlock(instance, 8);
        EXPECT_EQ(plugin.received.tempoValid, c.tempoValid) << c.tempo;
        EXPECT_EQ(plugin.received.tempo, c.tempoValid ? c.tempo : 120.0) << c.tempo;
        EXPECT_EQ(plugin.received.ppqValid, c.ppqValid) << c.ppq;
        EXPECT_EQ(plugin.received.ppqPosition, c.ppqValid ? c.ppq : 0.0) << c.ppq;
    }
}

// Random answers, most alike but for their positions, as a host's while it
// plays or stands: each block's transport fields must be, bit for bit, what
// the answer read afresh and the follower's full path give.
TEST_F(BlockBridgeHost, AnAnswerAlikeButForItsPositionsFillsAsOneReadAfresh) {
    // A fixed seed repeats the same engine output on each run, so the session and block named in a
    // failure can be reached again.
    std::mt19937_64 random(29);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    auto pick = [&](const std::vector<double>& values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The draws further down use the index range 0 to 5, so it must change along with the number
    // of sets.
    const int32_t flagSets[] = {
        kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid,
        kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | kVstBarsValid,
        kVstTransportPlaying | kVstTransportCycleActive | kVstPpqPosValid | kVstTempoValid | kVstCyclePosValid,
        kVstTransportPlaying | kVstPpqPosValid | kVstTimeSigValid,
        kVstTransportPlaying | kVstTempoValid,
        kVstTransportPlaying | kVstTransportRecording | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid,
    };
    VstTimeInfo& answer = scripted.timeInfo;
    for (int session = 0; session < 100; ++session) {
        const double rate = pick({44100.0, 48000.0});
        plugin.setSampleRate(rate);
        // The instance forgets its history at the same moment as the reference starts empty;
        // otherwise the first blocks of a session would be judged against a different past.
        instance.forgetTransport();
        PositionFollower reference;
        const int32_t frames = static_cast<int32_t>(pick({8.0, 64.0}));
        // Hosts report positions with differing precision: exact, rounded down to a grid of 1/1920
        // quarter note, or passed through a float. On the grid, 0.5007 becomes 961/1920, about
        // 0.50052.
        const double rounding = pick({0.0, 1.0 / 1920.0, -1.0});  // -1: through a float
        const bool framesRunWhileStopped = chance(0.5);
        answer = {};
        answer.flags = flagSets[std::uniform_int_distribution<size_t>(0, 5)(random)];
        answer.tempo = 120.0;
        answer.timeSigNumerator = 4, answer.timeSigDenominator = 4;
        double origin = pick({0.0, -4321.0});  // the frame of beat 0
        for (int b = 0; b < 150; ++b) {
            if (chance(0.04)) answer.flags = flagSets[std::uniform_int_distribution<size_t>(0, 5)(random)];
            // The tempo may become NaN or infinite and stays so until another draw changes it, so
            // runs of blocks without a usable tempo occur too.
            if (chance(0.03)) answer.tempo = pick({120.0, 133.0, 87.3, nan, inf});
            if (chance(0.02)) {
                answer.timeSigNumerator = static_cast<int32_t>(pick({4.0, 3.0, 7.0, 0.0, -1.0}));
                answer.timeSigDenominator = static_cast<int32_t>(pick({4.0, 8.0}));
            }
            if (chance(0.02)) answer.barStartPos = pick({0.0, 4.0, 8.0});
            if (chance(0.02)) answer.cycleStartPos = pick({0.0, 4.0}), answer.cycleEndPos = pick({8.0, 16.0});
            if (chance(0.03)) answer.samplePos += pick({1.0, -64.0, 5000.0});
            // A relocation; at origin 0 the frame tells the song position.
            if (chance(b < 3 ? 0.3 : 0.02)) origin = pick({0.0, answer.samplePos, answer.samplePos - 13.0});
            // With a tempo that is no number the position is worked out at 120, as otherwise it
            // would be no number either and the case of a good position beside a bad tempo would
            // not arise.
            const double tempo = std::isfinite(answer.tempo) ? answer.tempo : 120.0;
            // Frames since beat 0 turned into quarter notes: at 120 and 44100, 22050 frames give
            // 22050 * 120 / 2646000 = 1.
            double ppq = (answer.samplePos - origin) * tempo / (60.0 * rate);
            if (rounding > 0.0) ppq = std::floor(ppq / rounding) * rounding;
            if (rounding < 0.0) ppq = static_cast<float>(ppq);
            // Positions that are no number, more often as a session starts.
            const double noNumber = b < 3 ? 0.3 : 0.04;
            answer.ppqPos = chance(noNumber) ? pick({nan, inf}) : ppq;
            // The true frame is put aside before the answer may get a NaN, because the next
            // block's frame is counted on from it and a NaN would stay for the rest of the
            // session.
            const double samplePos = answer.samplePos;
            if (chance(noNumber)) answer.samplePos = nan;
            scripted.answersTime = !chance(0.01);
            playBlock(instance, frames);

            SCOPED_TRACE(testing::Message() << "session " << session << ", block " << b);
            // An ASSERT inside the helper ends just the helper. This wrapper ends the test as
            // well, at the first block that differs, before later ones fail as a consequence of
            // it.
            ASSERT_NO_FATAL_FAILURE(expectFilledAfresh(reference, rate, frames));
            const bool playing = (answer.flags & kVstTransportPlaying) != 0;
            // Time runs on even through a block that got no answer. While stopped, the frame moves
            // or holds according to the session's kind of host.
            answer.samplePos = samplePos + (playing || framesRunWhileStopped ? frames : 0);
        }
    }
}

// A host that stands on a beat gives the same answer block after block but
// for its frame, which some hosts run on and others hold; it relocates while
// standing, changes its figures, and starts from where it stood. Blocks of
// any length, and frames that are no number now and then.
TEST_F(BlockBridgeHost, AStandingHostsAnswersFillAsOnesReadAfresh) {
    std::mt19937_64 random(31);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    auto pick = [&](const std::vector<double>& values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    const int32_t stopped = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    // The standing set is listed twice, so a draw returns to it two times in five; the draw's
    // range 0 to 4 has to match the five entries.
    const int32_t flagSets[] = {stopped, stopped, stopped | kVstTransportPlaying, kVstTempoValid | kVstTimeSigValid,
                                kVstTransportPlaying | kVstTempoValid};
    VstTimeInfo& answer = scripted.timeInfo;
    for (int session = 0; session < 200; ++session) {
        const double rate = pick({44100.0, 48000.0});
        plugin.setSampleRate(rate);
        instance.forgetTransport();
        PositionFollower reference;
        answer = {};
        answer.flags = stopped;
        answer.tempo = 120.0;
        answer.timeSigNumerator = 4, answer.timeSigDenominator = 4;
        // Frame and beat are drawn independently, so the beat can't be assumed to follow from the
        // frame and the tempo.
        answer.samplePos = pick({0.0, 96000.0});
        answer.ppqPos = pick({0.0, 8.0, 3.25});
        const bool framesRunWhileStopped = chance(0.7);
        for (int b = 0; b < 120; ++b) {
            // The length changes from block to block, so a follower advanced by anything but the
            // actual length would be found out. 16 is listed twice to make equal neighbours more
            // common.
            const int32_t frames = static_cast<int32_t>(pick({1.0, 16.0, 16.0, 64.0, 37.0}));
            if (chance(0.05)) answer.flags = flagSets[std::uniform_int_distribution<size_t>(0, 4)(random)];
            if (chance(0.02)) answer.tempo = pick({120.0, 133.0});
            if (chance(0.02)) answer.timeSigNumerator = static_cast<int32_t>(pick({4.0, 3.0}));
            // Besides jumping to another beat, the position may move by a single 1/1920, a
            // relocation small enough to be overlooked.
            if (chance(0.03)) answer.ppqPos = pick({0.0, 8.0, 3.25, answer.ppqPos + 1.0 / 1920.0});
            if (chance(0.03)) answer.samplePos += pick({1.0, -64.0, 5000.0});
            const double samplePos = answer.samplePos;
            if (chance(0.02))
                answer.samplePos =
                    pick({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
            scripted.answersTime = !chance(0.01);
            // Both sides lose their history together in the middle of a session, so the block that
            // follows is filled without a past on either side.
            if (chance(0.01)) instance.forgetTransport(), resetFollower(reference);
            playBlock(instance, frames);
            SCOPED_TRACE(testing::Message() << "session " << session << ", block " << b);
            ASSERT_NO_FATAL_FAILURE(expectFilledAfresh(reference, rate, frames));
            const bool playing = (answer.flags & kVstTransportPlaying) != 0;
            answer.samplePos = samplePos + (playing || framesRunWhileStopped ? frames : 0);
            // The beat moves just while playing, by 16 * 120 / 2880000, about 0.00067, for 16
            // frames at 120 and 48000. While standing it is left untouched, so consecutive answers
            // can differ in the frame alone.
            if (playing) answer.ppqPos += frames * answer.tempo / (60.0 * rate);
        }
    }
}

TEST_F(BlockBridgeHost, MidiOutGoesToTheHostAfterTheBlock) {
    plugin.sendsMidi = true;
    plugin.echo = {{3, 0x90, 60, 100, 3}, {7, 0x80, 60, 0, 3}};
    instance.outEventList.header.reserved = -1;  // left over from an earlier send
    scripted.answersTime = false;
    playBlock(instance, 16);
    // The time request comes first even though it gets no answer, and the send follows it, so the
    // send is entry 1.
    ASSERT_EQ(scripted.requests.size(), 2u);
    const host::HostRequest& send = scripted.requests[1];
    EXPECT_EQ(send.opcode, audioMasterProcessEvents);
    EXPECT_EQ(send.effect, &record);
    EXPECT_EQ(send.index, 0);
    EXPECT_EQ(send.value, 0);
    EXPECT_EQ(send.option, 0.0f);
    // Starts at a nonzero value, so the check for 0 depends on what is read from the sent list.
    intptr_t reserved = -1;
    std::memcpy(&reserved, static_cast<const unsigned char*>(send.ptr) + offsetof(VstEvents, reserved),
                sizeof reserved);
    EXPECT_EQ(reserved, 0);
    const std::vector<VstMidiEvent> sent = host::eventsOf(send.ptr);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Fields not filled in below stay zero, and the byte comparison of the whole record then
        // demands zeros there too. The second message becomes deltaFrames 7 with the bytes 0x80,
        // 60, 0.
        VstMidiEvent expected = {};
        expected.type = kVstMidiType;
        expected.byteSize = 32;
        expected.deltaFrames = plugin.echo[i].frame;
        expected.midiData[0] = static_cast<char>(plugin.echo[i].status);
        expected.midiData[1] = static_cast<char>(plugin.echo[i].data1);
        expected.midiData[2] = static_cast<char>(plugin.echo[i].data2);
        EXPECT_EQ(std::memcmp(&sent[i], &expected, sizeof expected), 0) << i;
    }
    // The outgoing count is cleared after sending, so the next block doesn't send the same
    // messages again.
    EXPECT_EQ(plugin.numMidiOut, 0);
}

TEST_F(BlockBridgeHost, AFullOutgoingListFitsItsRoom) {
    plugin.sendsMidi = true;
    scripted.answersTime = false;
    // Fills the outgoing list to its limit, with frames 0 to 1023 in a block of 1024. The index is
    // split over the data bytes as in the input test, so the last message carries 127 and 7.
    for (int32_t i = 0; i < kMaxMidiMessages; ++i) {
        plugin.echo.push_back({i, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i >> 7), 3});
    }
    playBlock(instance, 1024);
    // The whole list goes out in one request, not in portions.
    ASSERT_EQ(scripted.count(audioMasterProcessEvents), 1);
    const std::vector<VstMidiEvent> sent = host::eventsOf(scripted.requests.back().ptr);
    ASSERT_EQ(sent.size(), 1024u);
    EXPECT_EQ(sent[1023].deltaFrames, 1023);
    EXPECT_EQ(static_cast<uint8_t>(sent[1023].midiData[2]), 1023 >> 7);
}

TEST_F(BlockBridgeHost, MidiOutIsDroppedWithoutSendsMidiOrAHostLink) {
    plugin.echo = {{0, 0x90, 60, 100, 3}};
    scripted.answersTime = false;
    // Each row takes away one of the three conditions for sending and keeps the other two, so none
    // of them can be skipped unnoticed.
    const struct {
        bool sendsMidi;
        bool callback;
        bool effect;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        scripted.requests.clear();
        plugin.sendsMidi = c.sendsMidi;
        instance.host.callback = c.callback ? &host::ScriptedHost::callback : nullptr;
        instance.host.effect = c.effect ? &record : nullptr;
        playBlock(instance, 8);
        // The first row keeps the host link, so a time request may well be recorded; the check is
        // therefore on the opcode rather than on an empty list.
        for (const auto& request : scripted.requests) EXPECT_NE(request.opcode, audioMasterProcessEvents);
    }
}

}  // namespace

// What process receives from the block bridge: sorted, clamped MIDI, the
// host's transport, cleared outputs, flush-to-zero; and MIDI sent back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/FlushToZero.h"
#include "core/Plugin.h"
#include "vst/VstRecords.h"

namespace {

using namespace mpc;

// Records what its process received.
class RecordingPlugin : public Plugin {
public:
    RecordingPlugin(int32_t inputs = 0, int32_t outputs = 2) {
        numInputs = inputs;
        numOutputs = outputs;
        isInstrument = true;
    }
    void process(const ProcessContext& context) override {
        ++blocks;
        received = context;
        events.assign(context.events, context.events + context.numEvents);
        floatState = FlushToZeroScope::read();
        outputsAtStart.clear();
        for (int32_t k = 0; k < context.numOutputs; ++k) {
            const float* channel = context.outputs[k];
            if (channel == nullptr) {
                outputsAtStart.emplace_back();
            } else {
                outputsAtStart.emplace_back(channel, channel + context.numFrames);
            }
        }
        for (const MidiMessage& message : echo) {
            if (numMidiOut < kMaxMidiMessages) midiOut[numMidiOut++] = message;
        }
        if (throwInProcess) throw std::runtime_error("process failed");
    }

    int blocks = 0;
    ProcessContext received = {};
    std::vector<MidiMessage> events;
    uint32_t floatState = 0;
    std::vector<std::vector<float>> outputsAtStart;
    std::vector<MidiMessage> echo;
    bool throwInProcess = false;
};

// A host-side event list of arbitrary entries (MIDI, other kinds, null).
class EventList {
public:
    void addMidi(int32_t frame, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
        VstMidiEvent event = {};
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = frame;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        add(event);
    }
    void addSysEx(int32_t frame) {
        VstMidiEvent event = {};
        event.type = kVstSysExType;
        event.byteSize = sizeof event;
        event.deltaFrames = frame;
        event.midiData[0] = static_cast<char>(0x90);
        add(event);
    }
    void addNull() { storage.push_back(nullptr); }
    const VstEvents* list() {
        bytes.assign(offsetof(VstEvents, events) + (storage.size() + 2) * sizeof(VstEvent*), 0);
        const int32_t count = static_cast<int32_t>(storage.size());
        std::memcpy(bytes.data() + offsetof(VstEvents, numEvents), &count, sizeof count);
        for (size_t i = 0; i < storage.size(); ++i) {
            void* event = storage[i] ? storage[i].get() : nullptr;
            std::memcpy(bytes.data() + offsetof(VstEvents, events) + i * sizeof event, &event, sizeof event);
        }
        return reinterpret_cast<const VstEvents*>(bytes.data());
    }

private:
    void add(const VstMidiEvent& event) { storage.push_back(std::make_unique<VstMidiEvent>(event)); }
    std::vector<std::unique_ptr<VstMidiEvent>> storage;
    std::vector<unsigned char> bytes;
};

struct Channels {
    Channels(int32_t count, int32_t frames, float fill = 1.0f)
        : data(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), fill)) {
        for (auto& channel : data) pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

void runBlock(Plugin& plugin, int32_t frames) {
    Channels outputs(plugin.numOutputs, frames);
    plugin.processBlock(nullptr, outputs.pointers.data(), frames);
}

TEST(BlockBridgeMidi, SortedStablyByFrame) {
    RecordingPlugin plugin;
    EventList list;
    list.addMidi(5, 0x90, 1);
    list.addMidi(2, 0x90, 2);
    list.addMidi(2, 0x80, 3);
    list.addMidi(9, 0x90, 4);
    plugin.handleEvents(list.list());
    runBlock(plugin, 64);
    ASSERT_EQ(plugin.events.size(), 4u);
    const int32_t frames[] = {2, 2, 5, 9};
    const uint8_t arrival[] = {2, 3, 1, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin.events[i].frame, frames[i]) << i;
        EXPECT_EQ(plugin.events[i].data1, arrival[i]) << i;
    }
    EXPECT_EQ(plugin.received.events, plugin.midiIn);
    EXPECT_EQ(plugin.received.numEvents, 4);
}

TEST(BlockBridgeMidi, FramesOutsideTheBlockAreClamped) {
    RecordingPlugin plugin;
    EventList list;
    list.addMidi(100, 0x90, 1);
    list.addMidi(-3, 0x90, 2);
    list.addMidi(63, 0x90, 3);
    list.addMidi(64, 0x90, 4);
    plugin.handleEvents(list.list());
    runBlock(plugin, 64);
    ASSERT_EQ(plugin.events.size(), 4u);
    const int32_t frames[] = {0, 63, 63, 63};
    const uint8_t arrival[] = {2, 3, 4, 1};  // sorted first, then clamped
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin.events[i].frame, frames[i]) << i;
        EXPECT_EQ(plugin.events[i].data1, arrival[i]) << i;
    }
}

TEST(BlockBridgeMidi, SurplusBeyond1024IsDropped) {
    RecordingPlugin plugin;
    EventList first;
    for (int i = 0; i < 1030; ++i) first.addMidi(0, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i >> 7));
    plugin.handleEvents(first.list());
    EXPECT_EQ(plugin.numMidiIn, 1024);
    EventList second;
    second.addMidi(0, 0x90, 99);
    plugin.handleEvents(second.list());
    EXPECT_EQ(plugin.numMidiIn, 1024);
    runBlock(plugin, 32);
    ASSERT_EQ(plugin.events.size(), 1024u);
    EXPECT_EQ(plugin.events[1023].data1, 1023 & 0x7F);
    EXPECT_EQ(plugin.events[1023].data2, 1023 >> 7);
}

TEST(BlockBridgeMidi, OtherEventKindsAndNullEntriesAreSkipped) {
    RecordingPlugin plugin;
    EventList list;
    list.addMidi(1, 0x90, 1);
    list.addSysEx(2);
    list.addNull();
    list.addMidi(3, 0x80, 2);
    plugin.handleEvents(list.list());
    plugin.handleEvents(nullptr);
    EventList empty;
    plugin.handleEvents(empty.list());
    runBlock(plugin, 16);
    ASSERT_EQ(plugin.events.size(), 2u);
    EXPECT_EQ(plugin.events[0].data1, 1);
    EXPECT_EQ(plugin.events[1].data1, 2);
}

TEST(BlockBridgeMidi, SizeFromStatus) {
    const struct {
        uint8_t status;
        uint8_t size;
    } cases[] = {{0xC5, 2}, {0xD0, 2}, {0xDF, 2}, {0xC0, 2}, {0xF2, 3}, {0xF1, 2}, {0xF3, 2}, {0xF0, 1},
                 {0xF8, 1}, {0xFF, 1}, {0xF6, 1}, {0x90, 3}, {0x80, 3}, {0xBF, 3}, {0xE0, 3}, {0x40, 3}};
    RecordingPlugin plugin;
    EventList list;
    for (const auto& c : cases) list.addMidi(0, c.status, 1, 2);
    plugin.handleEvents(list.list());
    runBlock(plugin, 8);
    ASSERT_EQ(plugin.events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(plugin.events[i].status, cases[i].status);
        EXPECT_EQ(plugin.events[i].size, cases[i].size) << std::hex << int{cases[i].status};
        EXPECT_EQ(plugin.events[i].data1, 1);
        EXPECT_EQ(plugin.events[i].data2, 2);
    }
}

TEST(BlockBridgeMidi, DeliveredOnceAndDroppedByMainsOn) {
    RecordingPlugin plugin;
    EventList list;
    list.addMidi(0, 0x90, 1);
    plugin.handleEvents(list.list());
    runBlock(plugin, 16);
    EXPECT_EQ(plugin.events.size(), 1u);
    EXPECT_EQ(plugin.numMidiIn, 0);
    runBlock(plugin, 16);
    EXPECT_TRUE(plugin.events.empty());
    plugin.handleEvents(list.list());
    plugin.mainsOn();
    runBlock(plugin, 16);
    EXPECT_TRUE(plugin.events.empty());
}

TEST(BlockBridgeOutputs, SeparateOutputsAreZeroedSharedOnesKept) {
    RecordingPlugin plugin(2, 3);
    Channels inputs(2, 16, 0.5f);
    std::vector<float> separate(16, 1.0f);
    float* outputs[3] = {inputs.pointers[1], separate.data(), nullptr};
    plugin.processBlock(inputs.pointers.data(), outputs, 16);
    ASSERT_EQ(plugin.blocks, 1);
    for (float sample : inputs.data[1]) EXPECT_EQ(sample, 0.5f);
    for (float sample : plugin.outputsAtStart[1]) EXPECT_EQ(sample, 0.0f);
    EXPECT_EQ(plugin.received.inputs, inputs.pointers.data());
    EXPECT_EQ(plugin.received.outputs, outputs);
    EXPECT_EQ(plugin.received.numInputs, 2);
    EXPECT_EQ(plugin.received.numOutputs, 3);
    EXPECT_EQ(plugin.received.numFrames, 16);
}

TEST(BlockBridgeOutputs, OnlyTheBlockLengthIsCleared) {
    RecordingPlugin plugin(0, 1);
    std::vector<float> channel(32, 1.0f);
    float* outputs[1] = {channel.data()};
    plugin.processBlock(nullptr, outputs, 20);
    for (size_t i = 0; i < channel.size(); ++i) EXPECT_EQ(channel[i], i < 20 ? 0.0f : 1.0f) << i;
}

TEST(BlockBridgeOutputs, WithoutInputsEveryOutputIsCleared) {
    // Input pointers are not compared when the plug-in declares none.
    RecordingPlugin plugin(0, 1);
    std::vector<float> channel(8, 1.0f);
    float* inputs[1] = {channel.data()};
    float* outputs[1] = {channel.data()};
    plugin.processBlock(inputs, outputs, 8);
    for (float sample : channel) EXPECT_EQ(sample, 0.0f);
}

TEST(BlockBridgeFloatingPoint, FlushToZeroDuringTheBlockOnlyAndAfterFailure) {
    const uint32_t before = FlushToZeroScope::read();
    ASSERT_NE(before & FlushToZeroScope::kFlushBits, FlushToZeroScope::kFlushBits);
    RecordingPlugin plugin;
    runBlock(plugin, 8);
    EXPECT_EQ(plugin.floatState & FlushToZeroScope::kFlushBits, FlushToZeroScope::kFlushBits);
    EXPECT_EQ(FlushToZeroScope::read(), before);
    plugin.throwInProcess = true;
    EXPECT_THROW(runBlock(plugin, 8), std::runtime_error);
    EXPECT_EQ(FlushToZeroScope::read(), before);
}

// A host answering the time request from a scripted record.
struct TimeHost {
    static intptr_t callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float option) {
        TimeHost& host = *active;
        host.requests.push_back({effect, opcode, index, value, ptr, option});
        if (opcode == audioMasterGetTime && host.answers) return reinterpret_cast<intptr_t>(&host.info);
        if (opcode == audioMasterProcessEvents) {
            int32_t count = 0;
            const unsigned char* list = static_cast<const unsigned char*>(ptr);
            std::memcpy(&count, list + offsetof(VstEvents, numEvents), sizeof count);
            std::memcpy(&host.listReserved, list + offsetof(VstEvents, reserved), sizeof host.listReserved);
            host.sent.clear();
            for (int32_t i = 0; i < count; ++i) {
                const void* event = nullptr;
                std::memcpy(&event, list + offsetof(VstEvents, events) + static_cast<size_t>(i) * sizeof event,
                            sizeof event);
                VstMidiEvent copy;
                std::memcpy(&copy, event, sizeof copy);
                host.sent.push_back(copy);
            }
        }
        return 0;
    }
    struct Request {
        EffectRecord* effect;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        void* ptr;
        float option;
    };
    static TimeHost* active;
    bool answers = true;
    VstTimeInfo info = {};
    std::vector<Request> requests;
    std::vector<VstMidiEvent> sent;
    intptr_t listReserved = -1;
};
TimeHost* TimeHost::active = nullptr;

class BlockBridgeHost : public ::testing::Test {
protected:
    void SetUp() override {
        TimeHost::active = &host;
        plugin.hostCallback = &TimeHost::callback;
        plugin.effect = &record;
    }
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
    TimeHost host;
    EffectRecord record = {};
    RecordingPlugin plugin;
};

TEST_F(BlockBridgeHost, DefaultsWithoutAHostOrAnAnswer) {
    host.answers = false;
    runBlock(plugin, 8);
    expectDefaults(plugin.received, false);
    EXPECT_EQ(plugin.received.samplePosition, 0.0);
    ASSERT_EQ(host.requests.size(), 1u);
    const TimeHost::Request& request = host.requests[0];
    EXPECT_EQ(request.effect, &record);
    EXPECT_EQ(request.opcode, audioMasterGetTime);
    EXPECT_EQ(request.index, 0);
    EXPECT_EQ(request.value, 0x3E00);
    EXPECT_EQ(request.ptr, nullptr);
    EXPECT_EQ(request.option, 0.0f);

    for (bool withCallback : {false, true}) {
        host.requests.clear();
        plugin.hostCallback = withCallback ? &TimeHost::callback : nullptr;
        plugin.effect = withCallback ? nullptr : &record;
        host.answers = true;
        host.info.flags = kVstTransportPlaying | kVstTempoValid;
        host.info.tempo = 90.0;
        runBlock(plugin, 8);
        expectDefaults(plugin.received, false);
        EXPECT_TRUE(host.requests.empty());
    }
}

TEST_F(BlockBridgeHost, EveryFieldFromAFullAnswer) {
    host.info.flags = kVstTransportPlaying | kVstTransportRecording | kVstTransportCycleActive | kVstPpqPosValid |
                      kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
    host.info.samplePos = 44100.0;
    host.info.ppqPos = 17.25;
    host.info.tempo = 133.5;
    host.info.barStartPos = 16.0;
    host.info.cycleStartPos = 8.0;
    host.info.cycleEndPos = 24.0;
    host.info.timeSigNumerator = 7;
    host.info.timeSigDenominator = 8;
    plugin.sampleRate = 48000.0;
    runBlock(plugin, 8);
    const ProcessContext& c = plugin.received;
    EXPECT_TRUE(c.hasTransport);
    EXPECT_TRUE(c.playing);
    EXPECT_TRUE(c.recording);
    EXPECT_TRUE(c.looping);
    EXPECT_TRUE(c.tempoValid);
    EXPECT_TRUE(c.ppqValid);
    EXPECT_EQ(c.tempo, 133.5);
    EXPECT_EQ(c.ppqPosition, 17.25);
    EXPECT_EQ(c.barStartPpq, 16.0);
    EXPECT_EQ(c.loopStartPpq, 8.0);
    EXPECT_EQ(c.loopEndPpq, 24.0);
    EXPECT_EQ(c.samplePosition, 44100.0);
    EXPECT_EQ(c.timeSigNumerator, 7);
    EXPECT_EQ(c.timeSigDenominator, 8);
    EXPECT_EQ(c.sampleRate, 48000.0);
}

TEST_F(BlockBridgeHost, FieldsWithoutTheirValidityBitAreDefaults) {
    host.info.flags = kVstTransportPlaying;
    host.info.samplePos = 512.0;
    host.info.ppqPos = 3.0;
    host.info.tempo = 90.0;
    host.info.barStartPos = 2.0;
    host.info.cycleStartPos = 1.0;
    host.info.cycleEndPos = 5.0;
    host.info.timeSigNumerator = 3;
    host.info.timeSigDenominator = 2;
    runBlock(plugin, 8);
    const ProcessContext& c = plugin.received;
    EXPECT_TRUE(c.hasTransport);
    EXPECT_TRUE(c.playing);
    EXPECT_FALSE(c.recording);
    EXPECT_FALSE(c.looping);
    EXPECT_FALSE(c.tempoValid);
    EXPECT_EQ(c.tempo, 120.0);
    EXPECT_FALSE(c.ppqValid);
    EXPECT_EQ(c.ppqPosition, 0.0);
    EXPECT_EQ(c.barStartPpq, 0.0);
    EXPECT_EQ(c.loopStartPpq, 0.0);
    EXPECT_EQ(c.loopEndPpq, 0.0);
    EXPECT_EQ(c.samplePosition, 512.0);
    EXPECT_EQ(c.timeSigNumerator, 4);
    EXPECT_EQ(c.timeSigDenominator, 4);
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
        host.info.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
        host.info.tempo = c.tempo;
        host.info.ppqPos = c.ppq;
        runBlock(plugin, 8);
        EXPECT_EQ(plugin.received.tempoValid, c.tempoValid) << c.tempo;
        EXPECT_EQ(plugin.received.tempo, c.tempoValid ? c.tempo : 120.0) << c.tempo;
        EXPECT_EQ(plugin.received.ppqValid, c.ppqValid) << c.ppq;
        EXPECT_EQ(plugin.received.ppqPosition, c.ppqValid ? c.ppq : 0.0) << c.ppq;
    }
}

TEST_F(BlockBridgeHost, MidiOutGoesToTheHostAfterTheBlock) {
    plugin.sendsMidi = true;
    plugin.echo = {{3, 0x90, 60, 100, 3}, {7, 0x80, 60, 0, 3}};
    host.answers = false;
    runBlock(plugin, 16);
    ASSERT_EQ(host.requests.size(), 2u);
    const TimeHost::Request& send = host.requests[1];
    EXPECT_EQ(send.opcode, audioMasterProcessEvents);
    EXPECT_EQ(send.effect, &record);
    EXPECT_EQ(send.index, 0);
    EXPECT_EQ(send.value, 0);
    EXPECT_EQ(send.option, 0.0f);
    EXPECT_EQ(host.listReserved, 0);
    ASSERT_EQ(host.sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        VstMidiEvent expected = {};
        expected.type = kVstMidiType;
        expected.byteSize = 32;
        expected.deltaFrames = plugin.echo[i].frame;
        expected.midiData[0] = static_cast<char>(plugin.echo[i].status);
        expected.midiData[1] = static_cast<char>(plugin.echo[i].data1);
        expected.midiData[2] = static_cast<char>(plugin.echo[i].data2);
        EXPECT_EQ(std::memcmp(&host.sent[i], &expected, sizeof expected), 0) << i;
    }
    EXPECT_EQ(plugin.numMidiOut, 0);
}

TEST_F(BlockBridgeHost, AFullOutgoingListFitsItsRoom) {
    plugin.sendsMidi = true;
    host.answers = false;
    for (int32_t i = 0; i < kMaxMidiMessages; ++i) {
        plugin.echo.push_back({i, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i >> 7), 3});
    }
    runBlock(plugin, 1024);
    ASSERT_EQ(host.sent.size(), 1024u);
    EXPECT_EQ(host.sent[1023].deltaFrames, 1023);
    EXPECT_EQ(static_cast<uint8_t>(host.sent[1023].midiData[2]), 1023 >> 7);
}

TEST_F(BlockBridgeHost, MidiOutIsDroppedWithoutSendsMidiOrAHostLink) {
    plugin.echo = {{0, 0x90, 60, 100, 3}};
    host.answers = false;
    const struct {
        bool sendsMidi;
        bool callback;
        bool effect;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        host.requests.clear();
        plugin.sendsMidi = c.sendsMidi;
        plugin.hostCallback = c.callback ? &TimeHost::callback : nullptr;
        plugin.effect = c.effect ? &record : nullptr;
        runBlock(plugin, 8);
        for (const auto& request : host.requests) EXPECT_NE(request.opcode, audioMasterProcessEvents);
    }
}

}  // namespace

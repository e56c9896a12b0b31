// The block steps every adapter shares, seen from an adapter: where its
// transport and MIDI-out calls fall among them, and MIDI of a block that
// starts inside the host's run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BlockRunner.h"
#include "core/FlushToZero.h"
#include "core/Plugin.h"

namespace {

using namespace mpc;

// Passes single blocks through runBlock with a recording plug-in on one side and a recording host
// on the other. Both append one letter per call to the plug-in's string, so the order of steps
// across the two can be compared as text. The plug-in keeps the events and tempo it was given and
// puts queued messages into its MIDI out, while the host notes the state of the output buffer, the
// flush mode and the message count during its calls. The tests read these records once the block
// has returned.
class StepPlugin : public Plugin {
public:
    StepPlugin() { numOutputs = 1; }
    void prepare(double, int32_t) override { steps += 'P'; }
    void process(const ProcessContext& context) override {
        steps += 'p';
        events.assign(context.events, context.events + context.numEvents);
        tempo = context.tempo;
        // Appends at numMidiOut and never rewinds it, so each block relies on the runner having
        // put the count back to 0 after the last one.
        for (const MidiMessage& message : echo) midiOut[numMidiOut++] = message;
    }
    // Case matters here: P is prepare and p is process, while T and M come from the host.
    std::string steps;
    std::vector<MidiMessage> events;
    std::vector<MidiMessage> echo;
    double tempo = 0.0;
};

// Records what the runner asks of it, and what the block looks like then.
class StepHost : public BlockHost {
public:
    // Keeps a reference and a bare pointer, so plug-in and buffer must outlive the host, and the
    // buffer needs at least one sample because fillTransport reads output[0].
    explicit StepHost(StepPlugin& p, const float* o) : plugin(p), output(o) {}
    void fillTransport(ProcessContext& context) override {
        plugin.steps += 'T';
        // Process never touches the buffer, so a 1 seen here and zeros after the block place the
        // clearing later than this call.
        outputAtTransport = output[0];
        // Compared with the whole mask, so a mode with only some of the flush bits set counts as
        // false.
        transportFlushes = (FlushToZeroScope::read() & FlushToZeroScope::kFlushBits) == FlushToZeroScope::kFlushBits;
        context.tempo = 97.0;
    }
    void sendMidi(const MidiMessage* messages, int32_t count) override {
        plugin.steps += 'M';
        sent.assign(messages, messages + count);
        // Read during the call: a runner that reset the count before handing the messages over
        // would leave 0 here.
        countWhileSending = plugin.numMidiOut;
    }
    StepPlugin& plugin;
    const float* output;
    float outputAtTransport = 0.0f;
    bool transportFlushes = false;
    std::vector<MidiMessage> sent;
    // Starts at -1 so that a call that never came differs from one that found a count of 0.
    int32_t countWhileSending = -1;
};

TEST(BlockRunner, StepsRunInOrderAroundTheAdapter) {
    StepPlugin plugin;
    plugin.echo = {{2, 0x90, 60, 100, 3}, {5, 0x80, 60, 0, 3}};
    std::vector<float> channel(16, 1.0f);
    float* outputs[1] = {channel.data()};
    StepHost host(plugin, channel.data());
    runBlock(plugin, Block{nullptr, outputs, 16, nullptr, 0, 0}, host);
    EXPECT_EQ(plugin.steps, "PTpM") << "prepare, transport, process, MIDI out";
    EXPECT_TRUE(host.transportFlushes);
    EXPECT_EQ(host.outputAtTransport, 1.0f) << "outputs are cleared after the transport is asked for";
    EXPECT_EQ(channel, std::vector<float>(16, 0.0f));
    EXPECT_EQ(plugin.tempo, 97.0);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[1].frame, 5);
    EXPECT_EQ(host.countWhileSending, 2);
    EXPECT_EQ(plugin.numMidiOut, 0);
}

// The adapter hears of MIDI out only in a block that wrote some, however little.
TEST(BlockRunner, MidiOutIsHandedBackOnlyWhereThereIsSome) {
    const std::vector<MidiMessage> message = {{3, 0x90, 36, 100, 3}};
    // One message is the boundary case: a test for more than one would still pass with 0 and 2.
    for (size_t count : {0u, 1u, 2u}) {
        StepPlugin plugin;
        for (size_t k = 0; k < count; ++k) plugin.echo.push_back(message[0]);
        std::vector<float> channel(16, 1.0f);
        float* outputs[1] = {channel.data()};
        StepHost host(plugin, channel.data());
        runBlock(plugin, Block{nullptr, outputs, 16, nullptr, 0, 0}, host);
        EXPECT_EQ(plugin.steps, count == 0 ? "PTp" : "PTpM") << count << " messages";
        EXPECT_EQ(host.sent.size(), count);
        EXPECT_EQ(plugin.numMidiOut, 0);
    }
}

// A plug-in that writes every output sample itself gets them as the host gave them.
TEST(BlockRunner, OutputsAreLeftToAPluginThatWritesThemAll) {
    StepPlugin plugin;
    plugin.writesEveryOutput = true;
    std::vector<float> channel(16, 1.0f);
    float* outputs[1] = {channel.data()};
    StepHost host(plugin, channel.data());
    runBlock(plugin, Block{nullptr, outputs, 16, nullptr, 0, 0}, host);
    EXPECT_EQ(channel, std::vector<float>(16, 1.0f));
}

// A block from frame 10 to 20 of the host's run: MIDI before it plays at its
// first frame and MIDI after it at its last, in the order it came.
TEST(BlockRunner, MidiOfThePartsOfARunIsClampedThenSortedStably) {
    StepPlugin plugin;
    std::vector<float> channel(10);
    float* outputs[1] = {channel.data()};
    StepHost host(plugin, channel.data());
    MidiMessage midi[] = {{25, 0x90, 1, 0, 3}, {3, 0x90, 2, 0, 3},  {14, 0x90, 3, 0, 3},
                          {7, 0x90, 4, 0, 3},  {19, 0x90, 5, 0, 3}, {40, 0x90, 6, 0, 3}};
    runBlock(plugin, Block{nullptr, outputs, 10, midi, 6, 10}, host);
    const int32_t frames[] = {0, 0, 4, 9, 9, 9};
    // Numbers are the order of arrival. With 10 taken off and the result held to 0..9, frames 25,
    // 3, 14, 7, 19, 40 become 9, 0, 4, 0, 9, 9. Message 1 (frame 25) stays ahead of message 5
    // (frame 19) because both are already at 9 when sorted; sorting before clamping would swap
    // them.
    const uint8_t arrival[] = {2, 4, 3, 1, 5, 6};
    ASSERT_EQ(plugin.events.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(plugin.events[i].frame, frames[i]) << i;
        EXPECT_EQ(plugin.events[i].data1, arrival[i]) << i;
    }
}

// Leaves value in the stack beneath its caller, where the next call's frame lies.
__attribute__((noinline)) void scribbleOnStack(unsigned char value) {
    // Volatile keeps the compiler from dropping writes that nothing reads, and noinline on the
    // function gives the array a stack frame of its own.
    volatile unsigned char area[4096];
    for (volatile unsigned char& byte : area) byte = value;
}

// The adapter finds the transport cleared, whatever the stack held, and the
// block's own fields already set.
TEST(BlockRunner, TheAdapterFindsTheTransportClearedAndTheBlockSet) {
    struct Recording : BlockHost {
        void fillTransport(ProcessContext& context) override {
            const bool flags[] = {context.hasTransport, context.playing,    context.recording,
                                  context.looping,      context.tempoValid, context.ppqValid};
            for (bool flag : flags) flagsSet += flag ? 1 : 0;
            const double values[] = {context.tempo,
                                     context.ppqPosition,
                                     context.barStartPpq,
                                     context.loopStartPpq,
                                     context.loopEndPpq,
                                     context.samplePosition,
                                     static_cast<double>(context.timeSigNumerator),
                                     static_cast<double>(context.timeSigDenominator)};
            // A NaN left in a field also compares unequal to 0, so it is counted too.
            for (double value : values) valuesSet += value != 0.0 ? 1 : 0;
            frames = context.numFrames;
            rate = context.sampleRate;
            outputs = context.outputs;
            events = context.events;
            numEvents = context.numEvents;
            numOutputs = context.numOutputs;
        }
        int flagsSet = 0;
        int valuesSet = 0;
        int32_t frames = 0;
        double rate = 0.0;
        float** outputs = nullptr;
        const MidiMessage* events = nullptr;
        int32_t numEvents = 0;
        int32_t numOutputs = 0;
    };
    StepPlugin plugin;
    plugin.setSampleRate(48000.0);
    std::vector<float> channel(8);
    float* outputs[1] = {channel.data()};
    MidiMessage midi[] = {{3, 0x90, 60, 100, 3}};
    // Zero bytes are the baseline; the other two patterns would leave nonzero flags and doubles in
    // any field not cleared.
    for (unsigned char dirt : {0x00, 0x01, 0xA5}) {
        Recording host;
        scribbleOnStack(dirt);
        runBlock(plugin, Block{nullptr, outputs, 8, midi, 1, 0}, host);
        EXPECT_EQ(host.flagsSet, 0) << int(dirt);
        EXPECT_EQ(host.valuesSet, 0) << int(dirt);
        EXPECT_EQ(host.frames, 8);
        EXPECT_EQ(host.rate, 48000.0);
        EXPECT_EQ(host.outputs, outputs);
        // Pointer equality: the plug-in's context refers to the caller's own MIDI array, not to a
        // copy.
        EXPECT_EQ(host.events, midi);
        EXPECT_EQ(host.numEvents, 1);
        EXPECT_EQ(host.numOutputs, 1);
    }
}

TEST(BlockRunner, WithoutMidiOutputTheMessagesAreDropped) {
    // Overrides only the transport call, so sendMidi falls to the BlockHost default.
    struct Silent : BlockHost {
        void fillTransport(ProcessContext&) override {}
    } host;
    StepPlugin plugin;
    plugin.echo = {{0, 0x90, 60, 100, 3}};
    std::vector<float> channel(4);
    float* outputs[1] = {channel.data()};
    runBlock(plugin, Block{nullptr, outputs, 4, nullptr, 0, 0}, host);
    // The count still returns to 0, so dropped messages do not pile up into the next block.
    EXPECT_EQ(plugin.numMidiOut, 0);
}

}  // namespace

// One host call in blocks between its changes, as the LV2, VST 3 and CLAP
// adapters feed it: where the blocks fall, what each block sees, and a call
// that fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/SegmentLoop.h"

namespace {

using namespace mpc;

// What process saw of one block.
struct Seen {
    int32_t frames;
    float value;  // the parameter's plain value
    double ppq;
    std::vector<MidiMessage> midi;
};

class BlockPlugin : public Plugin {
public:
    BlockPlugin() {
        numOutputs = 2;
        writesEveryOutput = true;
        Parameter parameter;
        parameter.min = 0.0f;
        parameter.max = 10.0f;
        addParameter(parameter);
    }
    void process(const ProcessContext& context) override {
        if (static_cast<int32_t>(blocks.size()) == failAt) throw std::runtime_error("process");
        blocks.push_back({context.numFrames, getParameterPlain(0), context.ppqPosition,
                          std::vector<MidiMessage>(context.events, context.events + context.numEvents)});
        for (int32_t c = 0; c < context.numOutputs; ++c) {
            ASSERT_NE(context.outputs[c], nullptr);
            for (int32_t i = 0; i < context.numFrames; ++i) context.outputs[c][i] = 1.0f;
        }
    }
    std::vector<Seen> blocks;
    int32_t failAt = -1;
};

HostPosition playingAt(double beat) {
    HostPosition p;
    p.hasSpeed = p.hasBeat = p.hasBeatsPerMinute = true;
    p.speed = 1.0, p.beat = beat, p.beatsPerMinute = 120.0;
    return p;
}

MidiMessage note(int32_t frame, uint8_t pitch) {
    return MidiMessage{frame, 0x90, pitch, 100, 3};
}

struct Call {
    explicit Call(int32_t frames) : left(frames, 0.0f), right(frames, 0.0f), outputs{left.data(), right.data()} {}
    std::vector<float> left, right;
    float* outputs[2];
};

std::vector<int32_t> framesOf(const std::vector<MidiMessage>& midi) {
    std::vector<int32_t> frames;
    for (const MidiMessage& m : midi) frames.push_back(m.frame);
    return frames;
}

TEST(SegmentLoop, ValuesAndPositionsSplitTheCallAndMidiJoinsTheBlockBeingGathered) {
    BlockPlugin plugin;
    SegmentLoop loop(plugin);
    Call call(32);
    EXPECT_TRUE(loop.run(nullptr, call.outputs, 32, [](SegmentLoop& feed) {
        feed.position(0, playingAt(8.0));
        feed.midi(note(5, 1));
        feed.plainParameter(10, 0, 4.0f);
        feed.midi(note(10, 2));
        feed.midi(note(12, 3));
        feed.position(20, playingAt(2.0));
        feed.silence(25);
        feed.plainParameter(25, 0, 6.0f);  // after the silence at its frame: the silence plays before it
    }));
    ASSERT_EQ(plugin.blocks.size(), 4u);
    const struct {
        int32_t frames;
        float value;
        double ppq;
        std::vector<int32_t> midi;
    } expected[] = {
        {10, 0.0f, 8.0, {5}},
        {10, 4.0f, 8.0 + 10.0 * 2.0 / 44100.0, {0, 2}},
        {5, 4.0f, 2.0, {4}},
        {7, 6.0f, 2.0 + 5.0 * 2.0 / 44100.0, {}},
    };
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(plugin.blocks[b].frames, expected[b].frames) << b;
        EXPECT_EQ(plugin.blocks[b].value, expected[b].value) << b;
        EXPECT_DOUBLE_EQ(plugin.blocks[b].ppq, expected[b].ppq) << b;
        EXPECT_EQ(framesOf(plugin.blocks[b].midi), expected[b].midi) << b;
    }
    EXPECT_EQ(plugin.blocks[2].midi[0].status, 0xB0);
    EXPECT_EQ(plugin.blocks[2].midi[0].data1, 120);
    // The next call's blocks count on from where this one ended.
    plugin.blocks.clear();
    loop.run(nullptr, call.outputs, 16, [](SegmentLoop&) {});
    ASSERT_EQ(plugin.blocks.size(), 1u);
    EXPECT_DOUBLE_EQ(plugin.blocks[0].ppq, 2.0 + 12.0 * 2.0 / 44100.0);
}

// The sort against the standard library's stable one, over lists of every
// length up to 300 in random, rising and falling order with many changes at
// one frame: the same order, ties in the order given.
TEST(SegmentLoop, SortingKeepsTheOrderAtOneFrameWhateverOrderTheListComesIn) {
    std::mt19937 random(5);
    const auto rank = [](const TimedChange& c) {
        return c.kind == TimedChange::kMidi || c.kind == TimedChange::kSilence;
    };
    const auto before = [&](const TimedChange& a, const TimedChange& b) {
        return a.frame < b.frame || (a.frame == b.frame && rank(a) < rank(b));
    };
    for (int32_t count = 0; count <= 300; ++count) {
        for (int order = 0; order < 3; ++order) {
            std::vector<TimedChange> changes(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                const int32_t frame =
                    order == 0 ? static_cast<int32_t>(random() % 17) : (order == 1 ? i / 3 : (count - i) / 3);
                const auto kind = random() % 2 == 0 ? TimedChange::kParameter : TimedChange::kMidi;
                changes[static_cast<size_t>(i)] = TimedChange{frame, kind, i, 0.0f, {}};
            }
            std::vector<TimedChange> expected = changes;
            std::stable_sort(expected.begin(), expected.end(), before);
            std::vector<TimedChange> scratch(changes.size());
            sortByFrame(changes.data(), count, scratch.data());
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(changes[static_cast<size_t>(i)].index, expected[static_cast<size_t>(i)].index)
                    << count << " changes, order " << order << ", at " << i;
            }
        }
    }
}

// A sorted list: at one frame, the value holds before the MIDI there plays,
// whatever order the host's queues gave them in.
TEST(SegmentLoop, ASortedListPutsValuesBeforeMidiAtTheirFrame) {
    BlockPlugin plugin;
    SegmentLoop loop(plugin);
    TimedChange changes[] = {
        {9, TimedChange::kMidi, 0, 0.0f, note(9, 1)}, {9, TimedChange::kSilence, 0, 0.0f, {}},
        {3, TimedChange::kParameter, 0, 0.5f, {}},    {9, TimedChange::kParameter, 0, 0.8f, {}},
        {9, TimedChange::kMidi, 0, 0.0f, note(9, 2)},
    };
    TimedChange scratch[5];
    sortByFrame(changes, 5, scratch);
    Call call(16);
    loop.run(nullptr, call.outputs, 16, [&](SegmentLoop& feed) { feed.play(changes, 5); });
    ASSERT_EQ(plugin.blocks.size(), 3u);
    EXPECT_EQ(plugin.blocks[1].frames, 6);
    EXPECT_EQ(plugin.blocks[1].value, 5.0f);
    EXPECT_TRUE(plugin.blocks[1].midi.empty());
    EXPECT_EQ(plugin.blocks[2].value, 8.0f);
    ASSERT_EQ(plugin.blocks[2].midi.size(), 3u);
    EXPECT_EQ(plugin.blocks[2].midi[0].data1, 1);
    EXPECT_EQ(plugin.blocks[2].midi[1].data1, 120);
    EXPECT_EQ(plugin.blocks[2].midi[2].data1, 2);
}

// A channel the host leaves out is rendered into the spare room, in blocks
// that fit it; the channels the host gave are written where they belong.
TEST(SegmentLoop, AMissingChannelIsRenderedInBlocksOfTheSpareRoom) {
    BlockPlugin plugin;
    SegmentLoop loop(plugin);
    loop.reserveSpare(8);
    Call call(20);
    call.outputs[1] = nullptr;
    loop.run(nullptr, call.outputs, 20, [](SegmentLoop& feed) {
        feed.midi(note(12, 1));
        feed.plainParameter(18, 0, 3.0f);
    });
    ASSERT_EQ(plugin.blocks.size(), 4u);
    const int32_t frames[] = {8, 8, 2, 2};
    for (size_t b = 0; b < 4; ++b) EXPECT_EQ(plugin.blocks[b].frames, frames[b]) << b;
    EXPECT_EQ(framesOf(plugin.blocks[1].midi), std::vector<int32_t>{4});
    EXPECT_EQ(plugin.blocks[3].value, 3.0f);
    EXPECT_EQ(call.left, std::vector<float>(20, 1.0f));
}

// A call without frames hands over its values; its MIDI is not kept.
TEST(SegmentLoop, ACallWithoutFramesOnlySetsValues) {
    BlockPlugin plugin;
    SegmentLoop loop(plugin);
    Call call(8);
    loop.run(nullptr, call.outputs, 0, [](SegmentLoop& feed) {
        feed.midi(note(0, 1));
        feed.plainParameter(5, 0, 7.0f);
    });
    EXPECT_TRUE(plugin.blocks.empty());
    EXPECT_EQ(plugin.getParameterPlain(0), 7.0f);
    loop.run(nullptr, call.outputs, 8, [](SegmentLoop&) {});
    ASSERT_EQ(plugin.blocks.size(), 1u);
    EXPECT_TRUE(plugin.blocks[0].midi.empty());
}

// A call whose process fails: silence on every output for the whole call,
// also where earlier blocks had written, no MIDI of it later, counted.
TEST(SegmentLoop, ACallThatFailsIsSilencedItsMidiDroppedAndCounted) {
    BlockPlugin plugin;
    SegmentLoop loop(plugin);
    Call call(32);
    plugin.failAt = 1;
    EXPECT_FALSE(loop.run(nullptr, call.outputs, 32, [](SegmentLoop& feed) {
        feed.plainParameter(10, 0, 4.0f);
        feed.midi(note(20, 1));
        feed.midi(note(21, 2));
    }));
    EXPECT_EQ(plugin.blocks.size(), 1u) << "the first block was rendered";
    EXPECT_EQ(call.left, std::vector<float>(32, 0.0f));
    EXPECT_EQ(call.right, std::vector<float>(32, 0.0f));
    EXPECT_EQ(plugin.failedBlocks(), 1u);
    plugin.failAt = -1;
    plugin.blocks.clear();
    EXPECT_TRUE(loop.run(nullptr, call.outputs, 32, [](SegmentLoop&) {}));
    ASSERT_EQ(plugin.blocks.size(), 1u);
    EXPECT_TRUE(plugin.blocks[0].midi.empty());
    EXPECT_EQ(plugin.failedBlocks(), 1u);
}

// A call with nothing but its position (or none) and its MIDI plays as run
// feeding just those: the same blocks at the same positions with the same
// MIDI, the same outputs, the same failure, over calls with every channel, a
// missing one, no frames, and one that fails.
TEST(SegmentLoop, AWholeCallPlaysAsRunFeedingItsPositionAndMidi) {
    struct Case {
        const char* what;
        int32_t frames;
        bool missing;
        int32_t failAt;
    };
    const Case cases[] = {{"every channel", 24, false, -1},
                          {"a missing channel, longer than the spare room", 20, true, -1},
                          {"no frames", 0, false, -1},
                          {"a process that fails", 24, false, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        BlockPlugin fed, whole;
        SegmentLoop fedLoop(fed), wholeLoop(whole);
        fedLoop.reserveSpare(8);
        wholeLoop.reserveSpare(8);
        fed.failAt = whole.failAt = test.failAt;
        Call fedCall(test.frames + 1), wholeCall(test.frames + 1);
        if (test.missing) fedCall.outputs[1] = wholeCall.outputs[1] = nullptr;
        // A position, then a call without one: the count runs on between them.
        const HostPosition at = playingAt(3.0);
        for (const HostPosition* position : {&at, static_cast<const HostPosition*>(nullptr)}) {
            MidiMessage midi[] = {note(17, 36), note(2, 38), note(30, 40)};
            const bool fedDone = fedLoop.run(nullptr, fedCall.outputs, test.frames, [&](SegmentLoop& feed) {
                if (position != nullptr) feed.position(0, *position);
                for (const MidiMessage& message : midi) feed.midi(message);
            });
            EXPECT_EQ(wholeLoop.runWhole(nullptr, wholeCall.outputs, test.frames, position, midi, 3), fedDone);
        }
        ASSERT_EQ(whole.blocks.size(), fed.blocks.size());
        for (size_t b = 0; b < fed.blocks.size(); ++b) {
            EXPECT_EQ(whole.blocks[b].frames, fed.blocks[b].frames) << b;
            EXPECT_EQ(whole.blocks[b].ppq, fed.blocks[b].ppq) << b;
            EXPECT_EQ(framesOf(whole.blocks[b].midi), framesOf(fed.blocks[b].midi)) << b;
        }
        EXPECT_EQ(wholeCall.left, fedCall.left);
        EXPECT_EQ(wholeCall.right, fedCall.right);
        EXPECT_EQ(whole.failedBlocks(), fed.failedBlocks());
    }
}

}  // namespace

// Each output bus's silence flags against its samples: a host may skip a
// buffer flagged silent, so a flag stands only over a channel whose every
// sample is zero; and the flags come where the instrument knows its pairs
// are silent (Ghost holding the main pair shut, every voice and delay at rest).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

constexpr ParamID kLevel = 0;
constexpr ParamID kGhost = 2;
constexpr ParamID kClock = 3;
constexpr ParamID kDecay = 6;
constexpr ParamID kRelease = 13;

struct FlagCounts {
    int64_t mainOnly = 0;  // the main pair flagged, the key pair not
    int64_t both = 0;
    int64_t inSplitCalls = 0;  // flags in calls the plug-in rendered in parts
};

// The flag of every channel against its samples after one block; the count
// of blocks with each kind of flag.
::testing::AssertionResult flagsHold(const Vst3Instance& instance, const float* const* channels, int32_t frames,
                                     bool split, FlagCounts& counts) {
    for (int b = 0; b < 2; ++b) {
        if (instance.silenceFlags[b] >> 2 != 0) return ::testing::AssertionFailure() << "bus " << b << " flags more";
        for (int c = 0; c < 2; ++c) {
            const float* channel = channels[2 * b + c];
            if ((instance.silenceFlags[b] >> c & 1u) == 0 || channel == nullptr) continue;
            for (int32_t i = 0; i < frames; ++i) {
                if (channel[i] != 0.0f) {
                    return ::testing::AssertionFailure() << "channel " << 2 * b + c << " is flagged silent but holds "
                                                         << channel[i] << " at frame " << i << " of " << frames;
                }
            }
        }
    }
    const bool main = (instance.silenceFlags[0] & 3u) == 3u;
    const bool key = (instance.silenceFlags[1] & 3u) == 3u;
    if (main && !key) ++counts.mainOnly;
    if (main && key) ++counts.both;
    if (split && (main || key)) ++counts.inSplitCalls;
    return ::testing::AssertionSuccess();
}

// Random sessions, the same in every run: blocks of any size, notes, Ghost
// switched and the level moved at points inside blocks (so that the plug-in
// renders a call in parts), silence requests, channels left out now and then,
// and long quiet stretches in which the instrument comes to rest.
TEST(Vst3SilenceFlags, AFlaggedChannelIsZeroAtEverySampleInRandomSessions) {
    std::mt19937 random(29);
    const auto below = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
    const auto chance = [&](uint32_t percent) { return below(100) < static_cast<int32_t>(percent); };
    FlagCounts counts;
    for (int session = 0; session < 40; ++session) {
        Vst3Instance instance(bundle());
        const int32_t maxBlock = chance(50) ? 512 : 1 + below(1024);
        instance.start(kRate, maxBlock);
        instance.changes.add(kClock, 0, 0.0);
        instance.changes.add(kDecay, 0, chance(50) ? 0.0 : 0.5);
        instance.changes.add(kRelease, 0, chance(50) ? 0.0 : 1.0);
        bool ghost = chance(50);
        instance.changes.add(kGhost, 0, ghost ? 1.0 : 0.0);
        ParameterChanges silence;
        ParamID silenceId = 0;
        ASSERT_EQ(instance.midiMapping->getMidiControllerAssignment(0, 0, 120, silenceId), kResultTrue);
        int32_t quiet = 0;  // blocks left without notes
        for (int block = 0; block < 600; ++block) {
            const int32_t frames = chance(70) ? maxBlock : 1 + below(static_cast<uint32_t>(maxBlock));
            if (quiet > 0) {
                --quiet;
            } else if (chance(3)) {
                quiet = 50 + below(300);
            } else if (chance(30)) {
                instance.events.addNoteOn(below(static_cast<uint32_t>(frames)), 36, 0.2f + 0.8f * chance(50));
            }
            bool split = false;
            if (chance(15)) {
                // One or two switches of Ghost inside the block, in order.
                int32_t at = below(static_cast<uint32_t>(frames));
                for (int k = chance(30) ? 2 : 1; k > 0 && at < frames; --k) {
                    ghost = !ghost;
                    instance.changes.add(kGhost, at, ghost ? 1.0 : 0.0);
                    split = split || at > 0;
                    at += 1 + below(static_cast<uint32_t>(frames));
                }
            }
            if (chance(20)) {
                const int32_t at = below(static_cast<uint32_t>(frames));
                instance.changes.add(kLevel, at, 0.5 + 0.3 * below(2));
                split = split || at > 0;
            }
            if (chance(2)) instance.changes.add(silenceId, below(static_cast<uint32_t>(frames)), 1.0);
            std::vector<std::vector<float>> buffers(4, std::vector<float>(static_cast<size_t>(frames), 1.0f));
            float* channels[4];
            const int32_t missing = chance(10) ? below(4) : -1;
            for (int c = 0; c < 4; ++c) channels[c] = c == missing ? nullptr : buffers[static_cast<size_t>(c)].data();
            ASSERT_EQ(instance.processInto(channels, frames), kResultOk);
            ASSERT_TRUE(flagsHold(instance, channels, frames, split, counts))
                << "session " << session << ", block " << block;
        }
    }
    // Each kind of flag was met, and within calls rendered in parts.
    EXPECT_GT(counts.mainOnly, 100);
    EXPECT_GT(counts.both, 100);
    EXPECT_GT(counts.inSplitCalls, 10);
}

// The reference scenarios in blocks of 256: with Ghost on, as by default,
// the main pair is flagged in every block; a scenario that has rung out,
// silent for its last second, ends with both pairs flagged.
TEST(Vst3SilenceFlags, FlagsComeWhereTheInstrumentKnowsItsPairsAreSilent) {
    int rungOut = 0;
    for (const Scenario& scenario : referenceScenarios()) {
        bool ghost = true;
        for (const Setting& setting : scenario.settings) {
            if (std::string(setting.id) == "ghost") ghost = setting.plain >= 0.5f;
        }
        Vst3Instance instance(bundle());
        ASSERT_EQ(instance.setState(stateOf(scenario)), kResultOk);
        instance.start(kRate, 256);
        FlagCounts counts;
        int64_t lastSound = -1;
        for (int64_t first = 0; first < scenario.frames; first += 256) {
            const int32_t frames = static_cast<int32_t>(std::min<int64_t>(256, scenario.frames - first));
            if (scenario.playing) instance.setTransport(true, scenario.tempo, ppqAt(scenario, first), first);
            for (const Note& note : scenario.notes) {
                if (note.frame >= first && note.frame < first + frames) {
                    instance.events.addNoteOn(static_cast<int32_t>(note.frame - first), 36, note.velocity / 127.0f);
                }
            }
            ASSERT_EQ(instance.processBlock(frames), kResultOk);
            const float* channels[4];
            for (int c = 0; c < 4; ++c) {
                channels[c] = instance.outputs[static_cast<size_t>(c)].data();
                for (int32_t i = 0; i < frames; ++i) {
                    if (channels[c][i] != 0.0f) lastSound = first + i;
                }
            }
            ASSERT_TRUE(flagsHold(instance, channels, frames, false, counts)) << scenario.name << ", frame " << first;
            if (ghost) {
                EXPECT_EQ(instance.silenceFlags[0], 3u) << scenario.name << ", frame " << first;
            }
        }
        if (scenario.frames - lastSound > static_cast<int64_t>(kRate)) {
            ++rungOut;
            EXPECT_EQ(instance.silenceFlags[0], 3u) << scenario.name;
            EXPECT_EQ(instance.silenceFlags[1], 3u) << scenario.name;
        }
    }
    EXPECT_GE(rungOut, 5);
}

}  // namespace

// What a host hears from the module: the limited kick on outputs 1 and 2, the
// key on outputs 3 and 4, each hit 64 samples after it starts, whether the step
// clock, a note-on or the Trigger control starts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;
using Channels = std::vector<std::vector<float>>;

// Renders audio through the module and finds hits by the first sample that is not zero on each
// output. A test sets parameters, starts the instance and renders; where a hook is given, it
// supplies transport, notes or Trigger changes just before the block they belong to. The helpers
// then compare positions and peaks with the expected frames. Finding a second hit relies on
// silence after the first, which is why those tests use setAudibleShortKick.
constexpr float kSampleRate = 48000.0f;
constexpr int32_t kBlockSize = 256;
constexpr double kTempo = 120.0;
// Must change together with the rate and tempo above: 48000 * 60 / 120 = 24000.
constexpr int64_t kFramesPerBeat = 24000;  // 120 BPM at 48 kHz
// Equals the initialDelay that the effect record reports to the host.
constexpr int64_t kLatency = 64;
// The first sample of a hit is silent (its fade-in starts at 0), so the first
// sample a host hears is one after the latency.
constexpr int64_t kFirstHeard = kLatency + 1;

// First non-zero sample at or after from, or -1.
int64_t firstNonZero(const std::vector<float>& channel, int64_t from) {
    for (int64_t i = from; i < static_cast<int64_t>(channel.size()); ++i) {
        if (channel[static_cast<size_t>(i)] != 0.0f) return i;
    }
    // No expected hit frame is negative, so a missing hit fails the comparison in the caller.
    return -1;
}

int64_t lastNonZero(const std::vector<float>& channel) {
    // The index is signed so that the loop can run below zero and end on a silent or empty
    // channel.
    for (int64_t i = static_cast<int64_t>(channel.size()) - 1; i >= 0; --i) {
        if (channel[static_cast<size_t>(i)] != 0.0f) return i;
    }
    return -1;
}

bool silent(const std::vector<float>& channel, int64_t from, int64_t to) {
    // The range excludes to, and to must not exceed the channel's length.
    return std::all_of(channel.begin() + from, channel.begin() + to, [](float s) { return s == 0.0f; });
}

float peak(const std::vector<float>& channel) {
    float m = 0.0f;
    for (float s : channel) m = std::max(m, std::fabs(s));
    return m;
}

VstMidiEvent noteOn(int32_t frame, uint8_t channel, uint8_t velocity) {
    VstMidiEvent event = {};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    // Counted from the start of the block that follows the event, not from the start of the
    // render.
    event.deltaFrames = frame;
    // The channel goes into the low four bits of the status byte, so channel 9 gives 0x99; it must
    // stay within 0 to 15.
    event.midiData[0] = static_cast<char>(0x90 | channel);
    event.midiData[1] = 36;
    event.midiData[2] = static_cast<char>(velocity);
    return event;
}

// A loud, short kick with Ghost off: the limiter and the key clip both act,
// and each hit has died long before the next beat.
void setAudibleShortKick(Instance& instance) {
    // A writable array, because the dispatcher takes a void* and a string literal does not convert
    // to one.
    char off[] = "Off";
    ASSERT_EQ(instance.call(effString2Parameter, tundrix::kGhost, 0, off), 1);
    instance.setParameter(tundrix::kKick, 1.0f);      // 909 Snap
    instance.setParameter(tundrix::kDecay, 0.0f);     // 30 %
    instance.setParameter(tundrix::kLevel, 1.0f);     // +6 dB
    instance.setParameter(tundrix::kDrive, 1.0f);     // 100 %
    instance.setParameter(tundrix::kKeyLevel, 1.0f);  // 0 dB
}

host::Instance::BlockHook followTransport(ScriptedHost& scripted, bool playing) {
    // Captures the host by reference, so the hook must not outlive it.
    return [&scripted, playing](int64_t first) {
        // The position is given in beats: frame 6000 is 6000 / 24000 = 0.25. It advances even when
        // playing is false; only the playing flag differs.
        scripted.setTransport(playing, kTempo, static_cast<double>(first) / kFramesPerBeat, static_cast<double>(first),
                              kSampleRate);
    };
}

void expectPairsMatch(const Channels& out) {
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], out[1]) << "outputs 1 and 2 differ";
    EXPECT_EQ(out[2], out[3]) << "outputs 3 and 4 differ";
}

void expectHitHeardAt(const Channels& out, int64_t hitFrame, const char* what) {
    for (size_t c = 0; c < out.size(); ++c) {
        // Searches from frame 0, so any sound before the hit fails as well. A note at frame 100
        // must first be heard at 100 + 65 = 165.
        EXPECT_EQ(firstNonZero(out[c], 0), hitFrame + kFirstHeard) << what << ", output " << c + 1;
    }
}

TEST(Playback, StepClockPlaysFourFloorInTimeWithTheHost) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    setAudibleShortKick(instance);
    instance.start(kSampleRate, kBlockSize);
    // The extra 4096 frames leave room for the second beat's hit, first heard at frame 24065.
    const Channels out = instance.render(kFramesPerBeat + 4096, kBlockSize, followTransport(scripted, true));

    expectPairsMatch(out);
    expectHitHeardAt(out, 0, "first beat");
    for (size_t c = 0; c < out.size(); ++c) {
        // The first hit is over well before the second beat, which is heard on time.
        EXPECT_TRUE(silent(out[c], kFramesPerBeat / 2, kFramesPerBeat + kFirstHeard)) << "output " << c + 1;
        EXPECT_EQ(firstNonZero(out[c], kFramesPerBeat / 2), kFramesPerBeat + kFirstHeard) << "output " << c + 1;
    }
    // The ceiling is -1 dB, about 0.891. The small factor in the next check allows for float
    // rounding.
    const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
    EXPECT_LE(peak(out[0]), ceiling * 1.00001f);
    EXPECT_GT(peak(out[0]), 0.85f) << "the limiter should hold a +6 dB kick near the ceiling";
    EXPECT_EQ(peak(out[2]), 0.95f) << "the overdriven key is clipped at 0.95";
}

TEST(Playback, NoteOnsPlayUnlessTheClockRuns) {
    const struct {
        const char* what;
        bool playing;
        bool autoClock;
        bool noteHeard;
    } cases[] = {
        {"host stopped, Auto Clock on", false, true, true},
        {"host playing, Auto Clock off", true, false, true},
        {"host playing, Auto Clock on", true, true, false},
    };
    constexpr int32_t kNoteFrame = 100;
    for (const auto& c : cases) {
        Channels withNote;
        Channels withoutNote;
        // The two runs use fresh instances with the same settings and differ only in the note, so
        // any difference in the output comes from it.
        for (bool sendNote : {true, false}) {
            ScriptedHost scripted;
            Instance instance;
            ASSERT_NE(instance.effect, nullptr);
            setAudibleShortKick(instance);
            instance.setParameter(tundrix::kClock, c.autoClock ? 1.0f : 0.0f);
            instance.start(kSampleRate, kBlockSize);
            const auto transport = followTransport(scripted, c.playing);
            const Channels out = instance.render(4096, kBlockSize, [&](int64_t first) {
                transport(first);
                // Sent ahead of the first block, where the note's offset of 100 is also its frame
                // in the whole render.
                if (first == 0 && sendNote) {
                    EXPECT_EQ(instance.sendMidi({noteOn(kNoteFrame, 9, 127)}), 1);
                }
            });
            (sendNote ? withNote : withoutNote) = out;
        }
        expectPairsMatch(withNote);
        if (c.noteHeard) {
            // Without the note there must be silence, otherwise the hit found below could have
            // come from the clock.
            for (const auto& channel : withoutNote) EXPECT_EQ(peak(channel), 0.0f) << c.what;
            expectHitHeardAt(withNote, kNoteFrame, c.what);
        } else {
            // Checked first because two silent renders would also be equal and would prove
            // nothing.
            EXPECT_GT(peak(withoutNote[2]), 0.0f) << c.what << ": the clock should play";
            EXPECT_EQ(withNote, withoutNote) << c.what;
        }
    }
}

TEST(Playback, EachChangeOfTriggerStartsAHitAtTheBlockStart) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    setAudibleShortKick(instance);
    instance.start(kSampleRate, kBlockSize);
    // A whole number of blocks, 47 * 256 = 12032. The hook sees only block starts, so any other
    // frame would never match and Trigger would not be released.
    constexpr int64_t kReleaseBlock = 47 * kBlockSize;
    const Channels out = instance.render(kReleaseBlock + 4096, kBlockSize, [&](int64_t first) {
        if (first == 0) instance.setParameter(tundrix::kAudition, 1.0f);
        if (first == kReleaseBlock) instance.setParameter(tundrix::kAudition, 0.0f);
    });
    expectPairsMatch(out);
    expectHitHeardAt(out, 0, "Trigger on");
    for (size_t c = 0; c < out.size(); ++c) {
        // The search begins at frame 6016, after the first hit has died away, and must find the
        // second one at 12032 + 65 = 12097.
        EXPECT_EQ(firstNonZero(out[c], kReleaseBlock / 2), kReleaseBlock + kFirstHeard)
            << "Trigger off, output " << c + 1;
    }
}

TEST(Playback, DefaultsSoundOnlyOnTheKeyPair) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    instance.start(kSampleRate, kBlockSize);
    instance.setParameter(tundrix::kAudition, 1.0f);
    // No hook is passed, so the host gives no time answer and the hit comes from Trigger alone.
    const Channels out = instance.render(8192, kBlockSize);
    expectPairsMatch(out);
    EXPECT_EQ(peak(out[0]), 0.0f) << "Ghost is on by default";
    EXPECT_EQ(firstNonZero(out[2], 0), kFirstHeard);
    EXPECT_GT(peak(out[2]), 0.1f);
}

TEST(Playback, PulseKeyIsA12MillisecondTrapezoid) {
    ScriptedHost scripted;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    instance.setParameter(tundrix::kKeyKind, 1.0f);   // Pulse
    instance.setParameter(tundrix::kKeyLevel, 1.0f);  // 0 dB
    instance.start(kSampleRate, kBlockSize);
    instance.setParameter(tundrix::kAudition, 1.0f);
    const Channels out = instance.render(4096, kBlockSize);
    expectPairsMatch(out);
    const std::vector<float>& key = out[2];

    EXPECT_NEAR(peak(key), 0.65f, 1e-5f);
    const int64_t first = firstNonZero(key, 0);
    const int64_t last = lastNonZero(key);
    EXPECT_EQ(first, kFirstHeard);
    // Requires one unbroken positive pulse: a gap or a change of sign between the first and last
    // heard samples fails.
    EXPECT_TRUE(std::all_of(key.begin() + first, key.begin() + last + 1, [](float s) { return s > 0.0f; }));
    // Counted from the latency and not from the first heard sample, since the silent first sample
    // belongs to the hit. At 48 kHz 12 ms are 576 samples, which puts the last one at frame 639;
    // the tolerance is about two samples.
    const double lengthMs = static_cast<double>(last - kLatency + 1) * 1000.0 / kSampleRate;
    EXPECT_NEAR(lengthMs, 12.0, 0.05);
    // Full height from the end of the 0.8 ms rise to the start of the 2 ms fall.
    const int64_t riseEnd = kLatency + static_cast<int64_t>(std::ceil(0.0008 * kSampleRate));
    // The plateau runs from 64 + 39 = 103, with 38.4 samples of rise rounded up, to 64 + 480 =
    // 544.
    const int64_t fallStart = kLatency + static_cast<int64_t>(0.010 * kSampleRate);
    // The assertion stops at the first wrong sample, so a wrong level does not produce hundreds of
    // failures.
    for (int64_t i = riseEnd; i <= fallStart; ++i) ASSERT_NEAR(key[static_cast<size_t>(i)], 0.65f, 1e-5f) << i;
}

}  // namespace

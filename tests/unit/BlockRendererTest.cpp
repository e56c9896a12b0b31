// The renderer as the bridge drives it: outputs, gates, key pair, triggers,
// MIDI and resets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "RenderHarness.h"
#include "instrument/TUNDRIX.h"

namespace {

using namespace tundrix;
using render_harness::controlChange;
using render_harness::noteOn;
using render_harness::Session;

constexpr double kRate = 44100.0;

float peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
    float m = 0.0f;
    for (size_t n = from; n < std::min(to, x.size()); ++n) m = std::max(m, std::fabs(x[n]));
    return m;
}

TEST(BlockRenderer, DefaultsGiveASilentMainPairAndTheKickOnTheKeyPair) {
    TUNDRIX plugin;
    Session host(plugin);
    host.transport = {true, true, 120.0, 0.0};
    host.run(44100, 512);
    EXPECT_EQ(peak(host.out[0]), 0.0f);
    EXPECT_EQ(peak(host.out[1]), 0.0f);
    EXPECT_EQ(peak(host.out[2], 0, 64), 0.0f);
    EXPECT_GT(peak(host.out[2]), 0.2f);
    EXPECT_LE(peak(host.out[2]), 0.95f * 0.5012f);  // the kick times Key Level -6 dB
    EXPECT_EQ(host.out[2], host.out[3]);
}

TEST(BlockRenderer, KickKeyIsTheRawKickAtKeyLevelDelayed) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    plugin.setParameterPlain(kGhost, 0.0f);
    plugin.setParameterPlain(kKeyLevel, 0.0f);
    plugin.setParameterPlain(kLevel, -40.0f);  // the main pair stays far from the limiter
    Session host(plugin);
    host.run(4096, 256, {noteOn(0, 127)});
    // Key Level 0 dB and Kick Level -40 dB: the main pair is the key pair scaled by
    // the Kick Level and the limiter's ceiling.
    const float scale = powf(10.0f, 0.05f * -40.0f) * powf(10.0f, -0.05f);
    for (size_t n = 0; n < 4096; ++n) ASSERT_NEAR(host.out[0][n], host.out[2][n] * scale, 1e-6f) << n;
    EXPECT_GT(peak(host.out[2]), 0.5f);
}

TEST(BlockRenderer, GhostFadesTheMainPairWithAFiveMillisecondTimeConstant) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    Session host(plugin);
    host.run(1024, 256, {noteOn(0, 127)});
    EXPECT_EQ(peak(host.out[0]), 0.0f);

    plugin.setParameterPlain(kGhost, 0.0f);
    host.block(1);
    EXPECT_NEAR(plugin.mainGate.current, 1.0 - std::exp(-1.0 / 220.5), 1e-6);
    host.block(219);  // 5 ms in all
    EXPECT_NEAR(plugin.mainGate.current, 1.0 - std::exp(-1.0), 0.003);
    EXPECT_GT(peak(host.out[0], 1024), 0.0f);
    host.block(4096);
    // Near 1 the step falls below single-precision resolution before the snap.
    EXPECT_NEAR(plugin.mainGate.current, 1.0f, 1e-5f);

    plugin.setParameterPlain(kGhost, 1.0f);
    host.block(220);
    EXPECT_NEAR(plugin.mainGate.current, std::exp(-1.0), 0.003);
}

TEST(BlockRenderer, PulseKeyIsATwelveMillisecondTrapezoidSixtyFourSamplesLate) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    render_harness::usePulseKey(plugin);
    Session host(plugin);
    host.run(2048, 128, {noteOn(100, 127)});
    const std::vector<float>& key = host.out[2];
    const size_t arrival = 100 + 64;
    EXPECT_EQ(peak(key, 0, arrival + 1), 0.0f);
    EXPECT_GT(key[arrival + 1], 0.0f);
    EXPECT_EQ(peak(key), 0.65f);
    EXPECT_EQ(key[arrival + 36], 0.65f);        // top reached after 0.8 ms
    EXPECT_EQ(key[arrival + 441], 0.65f);       // held to 10 ms
    EXPECT_GT(key[arrival + 529], 0.0f);        // falling over the last 2 ms
    EXPECT_EQ(peak(key, arrival + 530), 0.0f);  // gone at 12 ms
    EXPECT_EQ(key, host.out[3]);
}

// Levels and the W1 controls are read at every block: a change between two
// blocks acts on the next one.
TEST(BlockRenderer, LevelAndLimiterChangesActFromTheNextBlock) {
    const struct {
        Param param;
        float value;
        int channel;
    } cases[] = {
        {kLevel, 3.0f, 0}, {kKeyLevel, -20.0f, 2}, {kThreshold, -6.0f, 0}, {kCeiling, -9.0f, 0}, {kRelease, 900.0f, 0}};
    for (const auto& c : cases) {
        TUNDRIX steady;
        TUNDRIX changed;
        for (TUNDRIX* p : {&steady, &changed}) {
            p->setParameterPlain(kClock, 0.0f);
            p->setParameterPlain(kGhost, 0.0f);
            p->setParameterPlain(kThreshold, -24.0f);
        }
        Session a(steady);
        Session b(changed);
        a.run(1024, 256, {noteOn(0, 127)});
        b.run(1024, 256, {noteOn(0, 127)});
        changed.setParameterPlain(c.param, c.value);
        a.run(4096, 256);
        b.run(4096, 256);
        const std::vector<float>& x = a.out[static_cast<size_t>(c.channel)];
        const std::vector<float>& y = b.out[static_cast<size_t>(c.channel)];
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + 1024, y.begin())) << c.param;
        EXPECT_FALSE(std::equal(x.begin() + 1024, x.end(), y.begin() + 1024)) << c.param;
    }
}

TEST(BlockRenderer, NoteVelocityScalesTheHitAndVelocityZeroDoesNothing) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    render_harness::usePulseKey(plugin);
    Session host(plugin);
    host.run(2048, 512, {noteOn(10, 0, 3), noteOn(1000, 100, 9)});
    EXPECT_EQ(plugin.voiceCounter, 1u);
    EXPECT_FLOAT_EQ(peak(host.out[2]), 0.65f * 100.0f / 127.0f);
    EXPECT_EQ(host.hits(), std::vector<int64_t>{1000});
}

// With the controls held steady the sub-block split is invisible.
TEST(BlockRenderer, BlockSizeDoesNotChangeTheAudio) {
    const std::vector<mpc::MidiMessage> notes = {noteOn(0, 127),     noteOn(63, 90),   noteOn(64, 30),
                                                 noteOn(4095, 127),  noteOn(9000, 64), controlChange(15000, 123),
                                                 noteOn(15001, 110), noteOn(15001, 20)};
    for (bool autoClock : {false, true}) {
        std::vector<float> reference[4];
        for (int32_t blockSize : {1, 63, 64, 65, 100, 4096}) {
            TUNDRIX plugin;
            plugin.setParameterPlain(kClock, autoClock ? 1.0f : 0.0f);
            plugin.setParameterPlain(kGhost, 0.0f);
            plugin.setParameterPlain(kLevel, 6.0f);
            plugin.setParameterPlain(kThreshold, -12.0f);
            plugin.setParameterPlain(kPattern, 3.0f);
            Session host(plugin);
            host.transport = {true, false, 133.0, 0.0};  // the clock runs freely
            host.run(30000, blockSize, notes);
            for (int c = 0; c < 4; ++c) {
                if (reference[c].empty()) reference[c] = host.out[c];
                EXPECT_EQ(host.out[c], reference[c]) << "block " << blockSize << " channel " << c;
            }
        }
        EXPECT_GT(peak(reference[0]), 0.5f);
    }
}

class Outputs : public ::testing::Test {
protected:
    static constexpr int32_t kFrames = 300;
    static constexpr float kUntouched = 7.0f;

    // One hit rendered into four buffers, only the first numOutputs (and the
    // non-null ones) handed to the instrument.
    void render(int32_t numOutputs, std::initializer_list<int> nullChannels = {}) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kClock, 0.0f);
        plugin.setParameterPlain(kGhost, 0.0f);
        float* pointers[4];
        for (int c = 0; c < 4; ++c) {
            buffers[c].assign(kFrames, kUntouched);
            pointers[c] = buffers[c].data();
        }
        for (int c : nullChannels) pointers[c] = nullptr;
        render_harness::Transport transport;
        render_harness::renderBlock(plugin, kFrames, transport, {noteOn(0, 127)}, pointers, numOutputs);
    }
    std::vector<float> buffers[4];
};

TEST_F(Outputs, OnlyTheChannelsTheHostGaveAreWritten) {
    render(4);
    std::vector<float> full[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    EXPECT_GT(peak(full[0]), 0.1f);
    for (int32_t count : {1, 2, 4}) {
        render(count);
        for (int c = 0; c < 4; ++c) {
            if (c < count) {
                EXPECT_EQ(buffers[c], full[c]) << count << " " << c;
            } else {
                EXPECT_EQ(buffers[c], std::vector<float>(kFrames, kUntouched)) << count << " " << c;
            }
        }
    }
}

TEST_F(Outputs, NullChannelPointersAreSkipped) {
    render(4);
    std::vector<float> full[4] = {buffers[0], buffers[1], buffers[2], buffers[3]};
    render(4, {1, 2});
    EXPECT_EQ(buffers[0], full[0]);
    EXPECT_EQ(buffers[3], full[3]);
    EXPECT_EQ(buffers[1], std::vector<float>(kFrames, kUntouched));

    TUNDRIX plugin;  // no channel array at all
    render_harness::Transport transport;
    render_harness::renderBlock(plugin, kFrames, transport, {noteOn(0, 127)}, nullptr, 4);
    EXPECT_EQ(plugin.voiceCounter, 1u);
}

// A host that hands one buffer for two channels finds the later channel in it.
TEST_F(Outputs, ABufferGivenTwiceHoldsTheLaterChannel) {
    render(4);
    const std::vector<float> keyLeft = buffers[2];
    EXPECT_NE(keyLeft, buffers[0]);
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    plugin.setParameterPlain(kGhost, 0.0f);
    std::vector<float> shared(kFrames, kUntouched);
    std::vector<float> others[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* pointers[4] = {shared.data(), others[0].data(), shared.data(), others[1].data()};
    render_harness::Transport transport;
    render_harness::renderBlock(plugin, kFrames, transport, {noteOn(0, 127)}, pointers, 4);
    EXPECT_EQ(shared, keyLeft);
}

// A resting instrument writes its silence into the same channels as a
// sounding one: those the host gave, up to four, and no null one.
TEST_F(Outputs, RestBlocksWriteOnlyTheChannelsTheHostGave) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    Session host(plugin);
    host.run(44100, 512);
    ASSERT_TRUE(plugin.limiterRest.resting);
    const std::vector<float> untouched(kFrames, kUntouched);
    struct Case {
        int32_t numOutputs;
        std::vector<int> nullChannels;
    };
    for (const Case& c : {Case{1, {}}, Case{2, {}}, Case{4, {}}, Case{4, {1, 2}}, Case{4, {0, 3}}}) {
        for (int32_t frames : {kFrames, 15, 16}) {
            float* pointers[4];
            for (int k = 0; k < 4; ++k) {
                buffers[k].assign(kFrames, kUntouched);
                pointers[k] = buffers[k].data();
            }
            for (int k : c.nullChannels) pointers[k] = nullptr;
            render_harness::Transport transport;
            render_harness::renderBlock(plugin, frames, transport, {}, pointers, c.numOutputs);
            for (int k = 0; k < 4; ++k) {
                const bool given = k < c.numOutputs && pointers[k] != nullptr;
                std::vector<float> expected = untouched;
                if (given) std::fill(expected.begin(), expected.begin() + frames, 0.0f);
                EXPECT_EQ(buffers[k], expected) << c.numOutputs << " outputs, " << frames << " frames, channel " << k;
            }
        }
    }
    EXPECT_TRUE(plugin.limiterRest.resting);
}

// Ghost holds the main pair at zero and says so; where the host hands one
// buffer to a main and a key channel, the key it then holds is not called silent.
TEST(BlockRenderer, TheMainPairIsReportedSilentOnlyWhereItsBuffersHoldZeros) {
    for (const bool shared : {false, true}) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kClock, 0.0f);
        std::vector<float> buffers[4];
        float* pointers[4];
        for (int c = 0; c < 4; ++c) {
            buffers[c].assign(300, 7.0f);
            pointers[c] = buffers[c].data();
        }
        if (shared) pointers[1] = pointers[3];
        render_harness::Transport transport;
        plugin.silentChannels = 0;
        render_harness::renderBlock(plugin, 300, transport, {noteOn(0, 127)}, pointers, 4);
        EXPECT_GT(peak(buffers[3]), 0.0f);
        EXPECT_EQ(plugin.silentChannels, shared ? 0u : plugin.busChannels(kMainBus)) << shared;
    }
}

// Long silences are skipped once the limiter rests; what is skipped is +0 on
// every output, and the smoothers go on gliding through it.
TEST(BlockRenderer, SilenceIsPositiveZeroAndTheGateGlidesThroughIt) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    Session host(plugin);
    host.run(20000, 512, {noteOn(0, 127)});
    host.run(44100, 512);
    const Smoother before = plugin.mainGate;
    plugin.setParameterPlain(kGhost, 0.0f);
    host.run(300, 100);
    Smoother expected = before;
    expected.target = 1.0f;
    for (int n = 0; n < 300; ++n) advance(expected);
    EXPECT_EQ(plugin.mainGate.current, expected.current);
    for (int c = 0; c < 4; ++c) {
        for (size_t n = 40000; n < host.out[c].size(); ++n) {
            uint32_t bits;
            std::memcpy(&bits, &host.out[c][n], sizeof bits);
            ASSERT_EQ(bits, 0u) << c << " " << n;
        }
    }
}

// Hits that end a long rest, a note and a Trigger, sound at their frames,
// the same at every block size.
TEST(BlockRenderer, HitsThatEndARestSoundAtTheirFramesAtEveryBlockSize) {
    constexpr int64_t kPhase = 88200;
    std::vector<float> reference[4];
    for (int32_t blockSize : {1, 16, 64, 100, 4096}) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kClock, 0.0f);
        plugin.setParameterPlain(kGhost, 0.0f);
        render_harness::usePulseKey(plugin);
        Session host(plugin);
        host.run(kPhase, blockSize, {noteOn(0, 127)});
        EXPECT_TRUE(plugin.limiterRest.resting) << blockSize;
        host.run(kPhase, blockSize, {noteOn(1007, 90)});
        EXPECT_TRUE(plugin.limiterRest.resting) << blockSize;
        plugin.setParameterPlain(kAudition, 1.0f);
        host.run(kPhase, blockSize);
        EXPECT_EQ(host.hits(), (std::vector<int64_t>{0, kPhase + 1007, 2 * kPhase})) << blockSize;
        for (int c = 0; c < 4; ++c) {
            if (reference[c].empty()) reference[c] = host.out[c];
            EXPECT_EQ(host.out[c], reference[c]) << "block " << blockSize << " channel " << c;
        }
    }
    EXPECT_GT(peak(reference[0], 2 * kPhase), 0.1f);
}

TEST(BlockRenderer, TriggerFiresOnEveryChangeEvenFromAnEmptyBlock) {
    TUNDRIX plugin;
    render_harness::usePulseKey(plugin);
    Session host(plugin);
    host.run(1000, 250);
    plugin.setParameterPlain(kAudition, 1.0f);
    host.run(1000, 250);
    host.run(1000, 250);  // held on: nothing more
    plugin.setParameterPlain(kAudition, 0.0f);
    host.run(1000, 250);
    plugin.setParameterPlain(kAudition, 1.0f);
    host.block(0);
    EXPECT_EQ(plugin.voiceCounter, 3u);
    host.run(1000, 250);
    EXPECT_EQ(host.hits(), (std::vector<int64_t>{1000, 3000, 4000}));
}

TEST(BlockRenderer, ResetGivesNoGlideAndSixtyFourSilentSamples) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kGhost, 0.0f);
    plugin.setParameterPlain(kClock, 0.0f);
    Session host(plugin);
    host.run(5000, 512, {noteOn(0, 127), noteOn(4900, 127)});
    EXPECT_GT(peak(host.out[0], 4964), 0.0f);

    plugin.setParameterPlain(kLevel, 0.0f);
    plugin.setParameterPlain(kKeyLevel, -24.0f);
    plugin.setParameterPlain(kAudition, 1.0f);  // a reset takes the Trigger state as it is
    plugin.requestReset();
    const size_t before = host.out[0].size();
    host.block(1, {noteOn(0, 127)});
    EXPECT_EQ(plugin.levelGain.current, plugin.levelGain.target);
    EXPECT_FLOAT_EQ(plugin.levelGain.current, 1.0f);
    EXPECT_EQ(plugin.keyLevelGain.current, plugin.keyLevelGain.target);
    EXPECT_FLOAT_EQ(plugin.keyLevelGain.current, powf(10.0f, -1.2f));
    EXPECT_EQ(plugin.voiceCounter, 1u);  // the note, not the Trigger
    host.run(2047, 512);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(peak(host.out[c], before, before + 64), 0.0f) << c;
    EXPECT_GT(peak(host.out[0], before + 64), 0.1f);
}

// A reset leaves the instrument as a fresh one with the same controls, the
// limiter's coefficients included, though its controls did not change.
TEST(BlockRenderer, AfterAResetTheRenderIsAFreshInstancesRender) {
    std::vector<float> rendered[2];
    for (int k = 0; k < 2; ++k) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kClock, 0.0f);
        plugin.setParameterPlain(kGhost, 0.0f);
        plugin.setParameterPlain(kThreshold, -12.0f);
        plugin.setParameterPlain(kRelease, 300.0f);
        Session host(plugin);
        if (k == 0) {
            host.run(3000, 256, {noteOn(0, 127)});
            plugin.requestReset();
            host.out[0].clear();
        }
        host.run(3000, 256, {noteOn(0, 127)});
        rendered[k] = host.out[0];
    }
    EXPECT_GT(peak(rendered[1]), 0.1f);
    EXPECT_EQ(rendered[0], rendered[1]);
}

TEST(BlockRenderer, AllSoundOffAndAllNotesOffSilenceTheVoicesAtOnce) {
    for (uint8_t controller : {120, 123}) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kClock, 0.0f);
        plugin.setParameterPlain(kGhost, 0.0f);
        Session host(plugin);
        host.run(4096, 512, {noteOn(0, 127), noteOn(10, 127), controlChange(1000, controller, 5)});
        EXPECT_FALSE(plugin.voices.anyActive());
        for (int c : {0, 2}) {
            EXPECT_GT(peak(host.out[c], 1000, 1064), 0.0f) << int(controller);  // the delay lines still empty
            EXPECT_EQ(peak(host.out[c], 1064), 0.0f) << int(controller);
        }
    }
}

TEST(BlockRenderer, OtherControllersLeaveTheVoicesSounding) {
    TUNDRIX plugin;
    plugin.setParameterPlain(kClock, 0.0f);
    Session host(plugin);
    host.run(1024, 512, {noteOn(0, 127), controlChange(100, 7), controlChange(101, 121)});
    EXPECT_TRUE(plugin.voices.voice(0).active);
}

// The block runner leaves TUNDRIX's outputs as the host gave them, so every
// path writes every sample: a hit, its key tail, the limiter coming to rest,
// rest blocks, a Level glide and an unusable rate, each over channels filled
// with 7 and with zeros, agree bit for bit.
TEST(BlockRenderer, EveryPathWritesEverySampleOfEveryOutput) {
    for (double rate : {kRate, 0.0}) {
        for (int32_t blockSize : {1, 15, 16, 100, 512}) {
            std::vector<float> rendered[2][4];
            for (int k = 0; k < 2; ++k) {
                TUNDRIX plugin;
                plugin.setParameterPlain(kClock, 0.0f);
                plugin.setParameterPlain(kGhost, 0.0f);
                plugin.setSampleRate(rate);
                Session host(plugin);
                host.fill = k == 0 ? 0.0f : 7.0f;
                host.run(24000, blockSize, {noteOn(0, 127)});
                host.run(44100, blockSize);
                plugin.setParameterPlain(kLevel, -12.0f);
                host.run(2000, blockSize, {noteOn(1500, 127)});
                for (int c = 0; c < 4; ++c) rendered[k][c] = host.out[c];
            }
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(rendered[0][c].size(), rendered[1][c].size());
                EXPECT_EQ(
                    std::memcmp(rendered[0][c].data(), rendered[1][c].data(), rendered[0][c].size() * sizeof(float)), 0)
                    << rate << " " << blockSize << " " << c;
            }
        }
    }
}

// A sample rate the voices cannot run at (a host may set any value) renders
// silence instead of reading outside the sine table.
TEST(BlockRenderer, UnusableSampleRateRendersSilence) {
    for (double rate : {0.0, -48000.0, 0.5, 1e300, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        TUNDRIX plugin;
        plugin.setParameterPlain(kGhost, 0.0f);
        plugin.setParameterPlain(kAudition, 1.0f);
        plugin.setSampleRate(rate);
        Session host(plugin);
        host.transport = {true, true, 120.0, 0.0};
        for (int c = 0; c < 4; ++c) host.out[c].clear();
        host.run(1024, 256, {noteOn(0, 127)});
        for (int c = 0; c < 4; ++c) EXPECT_EQ(peak(host.out[c]), 0.0f) << rate;
    }
}

}  // namespace

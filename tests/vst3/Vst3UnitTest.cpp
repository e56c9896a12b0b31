// The adapter's own conversions: velocities, UTF-16 text, and the host's
// transport records into the framework's position follower.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/HostTransport.h"
#include "vst3/HostTransport.h"
#include "vst3/Utf16.h"
#include "vst3/Velocity.h"

namespace {

using namespace mpc::vst3;

TEST(Vst3Velocity, EveryMidiValueComesBackAndOthersRoundToTheNearest) {
    for (int v = 0; v <= 127; ++v) EXPECT_EQ(midiVelocity(static_cast<float>(v) / 127.0f), v) << v;
    const struct {
        float velocity;
        int midi;
    } cases[] = {{0.5f, 64},  // 63.5 rounds away from zero
                 {63.49f / 127.0f, 63},
                 {0.001f, 0},
                 {0.0039f, 0},
                 {0.0040f, 1},
                 {-0.5f, 0},
                 {1.5f, 127},
                 {std::numeric_limits<float>::infinity(), 127},
                 {-std::numeric_limits<float>::infinity(), 0},
                 {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(midiVelocity(c.velocity), c.midi) << c.velocity;
}

TEST(Vst3Text, Utf16RoundTripsAndCutsAtWholeCharacters) {
    char16 text[8];
    toUtf16("Kick", text, 8);
    EXPECT_EQ(fromUtf16(text, 8), "Kick");
    toUtf16("\xC2\xB5s \xF0\x9D\x84\x9E", text, 8);  // "µs " and a character beyond 16 bits
    EXPECT_EQ(text[0], 0x00B5);
    EXPECT_EQ(text[3], 0xD834);
    EXPECT_EQ(text[4], 0xDD1E);
    EXPECT_EQ(fromUtf16(text, 8), "\xC2\xB5s \xF0\x9D\x84\x9E");
    // No room for the pair's second half: the character is left out whole.
    toUtf16("abcdef\xF0\x9D\x84\x9E", text, 8);
    EXPECT_EQ(fromUtf16(text, 8), "abcdef");
    toUtf16("\xFF", text, 8);
    EXPECT_EQ(text[0], 0xFFFD);
    // A host's array without a terminator is read to its end only.
    const char16 full[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(fromUtf16(full, 3), "abc");
    const char16 lone[2] = {0xD800, u'x'};
    EXPECT_EQ(fromUtf16(lone, 2), "\xEF\xBF\xBDx");
}

TEST(Vst3Transport, HostRecordsReachTheFollowerAndItCountsWithinAndBetweenBlocks) {
    constexpr double kRate = 48000.0;
    mpc::HostTransport transport;
    mpc::ProcessContext context{};
    transport.fill(context, kRate);
    EXPECT_FALSE(context.hasTransport);
    EXPECT_FALSE(context.playing);
    EXPECT_EQ(context.tempo, 120.0);

    ProcessContext host{};
    host.state = kPlaying | kTempoValid | kProjectTimeMusicValid | kTimeSigValid;
    host.tempo = 150.0;
    host.projectTimeMusic = 7.5;
    host.projectTimeSamples = 1000;
    host.timeSigNumerator = 3;
    host.timeSigDenominator = 4;
    transport.apply(hostPositionOf(host), kRate);
    transport.fill(context, kRate);
    EXPECT_TRUE(context.hasTransport && context.playing && context.tempoValid && context.ppqValid);
    EXPECT_EQ(context.tempo, 150.0);
    EXPECT_EQ(context.ppqPosition, 7.5);
    // Later in the block, and at the next block the host's exact position.
    transport.advance(960);
    transport.fill(context, kRate);
    EXPECT_EQ(context.ppqPosition, 7.5 + 960.0 * 150.0 / (60.0 * kRate));
    transport.advance(64);
    host.projectTimeMusic = 7.5 + 1024.0 * 150.0 / (60.0 * kRate);
    host.projectTimeSamples = 2024;
    transport.apply(hostPositionOf(host), kRate);
    transport.fill(context, kRate);
    EXPECT_EQ(context.ppqPosition, host.projectTimeMusic);

    // A host that rounds its positions to 1/1920 of a beat is counted through.
    double exact = context.ppqPosition;
    for (int block = 0; block < 20; ++block) {
        transport.advance(333);
        exact += 333.0 * 150.0 / (60.0 * kRate);
        host.projectTimeMusic = std::round(exact * 1920.0) / 1920.0;
        host.projectTimeSamples += 333;
        transport.apply(hostPositionOf(host), kRate);
        transport.fill(context, kRate);
        EXPECT_NEAR(context.ppqPosition, exact, 1e-9) << block;
    }

    // Stopped, the position holds; fields without their flag are not given.
    ProcessContext stopped{};
    stopped.state = kProjectTimeMusicValid;
    stopped.projectTimeMusic = 3.0;
    stopped.tempo = std::nan("");
    transport.reset();
    transport.apply(hostPositionOf(stopped), kRate);
    transport.advance(500);
    transport.fill(context, kRate);
    EXPECT_FALSE(context.playing);
    EXPECT_FALSE(context.tempoValid);
    EXPECT_EQ(context.tempo, 120.0);
    EXPECT_EQ(context.ppqPosition, 3.0);

    ProcessContext broken = host;
    broken.projectTimeMusic = std::numeric_limits<double>::infinity();
    transport.reset();
    transport.apply(hostPositionOf(broken), kRate);
    transport.fill(context, kRate);
    EXPECT_FALSE(context.ppqValid);
    EXPECT_EQ(context.ppqPosition, 0.0);
}

}  // namespace

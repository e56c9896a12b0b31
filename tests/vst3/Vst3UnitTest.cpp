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

// The table gives cases between and beyond the MIDI steps: results stay within 0 to 127,
// infinities land on the nearer end, and NaN gives 0.
TEST(Vst3Velocity, EveryMidiValueComesBackAndOthersRoundToTheNearest) {
    // Dividing by 127 in single precision may leave a quotient slightly off, so a conversion that
    // truncated could come back one step low; rounding returns each value to itself.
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
    // The threshold between 0 and 1 lies at 0.5 / 127: 0.0039 scales to about 0.495 and gives 0,
    // 0.0040 to 0.508 and gives 1.
    for (const auto& c : cases) EXPECT_EQ(midiVelocity(c.velocity), c.midi) << c.velocity;
}

TEST(Vst3Text, Utf16RoundTripsAndCutsAtWholeCharacters) {
    char16 text[8];
    toUtf16("Kick", text, 8);
    EXPECT_EQ(fromUtf16(text, 8), "Kick");
    toUtf16("\xC2\xB5s \xF0\x9D\x84\x9E", text, 8);  // "µs " and a character beyond 16 bits
    EXPECT_EQ(text[0], 0x00B5);
    // U+1D11E less 0x10000 is 0xD11E; its upper ten bits, 0x34, go onto 0xD800 and its lower ten,
    // 0x11E, onto 0xDC00.
    EXPECT_EQ(text[3], 0xD834);
    EXPECT_EQ(text[4], 0xDD1E);
    EXPECT_EQ(fromUtf16(text, 8), "\xC2\xB5s \xF0\x9D\x84\x9E");
    // No room for the pair's second half: the character is left out whole.
    toUtf16("abcdef\xF0\x9D\x84\x9E", text, 8);
    // Six letters and the terminator take seven of the eight units, and the pair needs two. Half a
    // pair left at the end would read back as a replacement character.
    EXPECT_EQ(fromUtf16(text, 8), "abcdef");
    // 0xFF occurs nowhere in valid UTF-8, so it becomes the replacement character U+FFFD.
    toUtf16("\xFF", text, 8);
    EXPECT_EQ(text[0], 0xFFFD);
    // A host's array without a terminator is read to its end only.
    const char16 full[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(fromUtf16(full, 3), "abc");
    const char16 lone[2] = {0xD800, u'x'};
    // The unpaired high surrogate turns into U+FFFD, three bytes in UTF-8, and the unit after it
    // is still read as a character of its own.
    EXPECT_EQ(fromUtf16(lone, 2), "\xEF\xBF\xBDx");
}

// One follower runs through the whole test, so each step rests on the position left by the one
// before, until a reset starts it afresh.
TEST(Vst3Transport, HostRecordsReachTheFollowerAndItCountsWithinAndBetweenBlocks) {
    constexpr double kRate = 48000.0;
    mpc::HostTransport transport;
    mpc::ProcessContext context{};
    // Before any record is applied, fill reports no transport and a tempo of 120.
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
    // 960 frames at 150 beats a minute and 48000 frames a second are 0.05 beats, so the position
    // is 7.55.
    EXPECT_EQ(context.ppqPosition, 7.5 + 960.0 * 150.0 / (60.0 * kRate));
    // 960 and 64 make up a block of 1024 frames, which takes the sample position from 1000 to
    // 2024, where the next record stands.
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
        // A block of 333 frames is 33.3 steps of 1/1920 beat, so the rounded figure can be off by
        // up to 1/3840 beat, about 0.00026. The tolerance of 1e-9 passes only if the follower
        // keeps its own count instead of jumping to each rounded position.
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
    // The tempo has no valid flag here, so this NaN must not reach the context.
    stopped.tempo = std::nan("");
    transport.reset();
    transport.apply(hostPositionOf(stopped), kRate);
    transport.advance(500);
    transport.fill(context, kRate);
    EXPECT_FALSE(context.playing);
    EXPECT_FALSE(context.tempoValid);
    EXPECT_EQ(context.tempo, 120.0);
    // Had the 500 frames been counted at 120 beats a minute, the position would have moved by
    // about 0.02 beats.
    EXPECT_EQ(context.ppqPosition, 3.0);

    ProcessContext broken = host;
    broken.projectTimeMusic = std::numeric_limits<double>::infinity();
    transport.reset();
    transport.apply(hostPositionOf(broken), kRate);
    transport.fill(context, kRate);
    // The record still carries the flag for a valid position, but an infinite value is refused all
    // the same, and the position falls back to 0 instead of keeping the earlier 3.0.
    EXPECT_FALSE(context.ppqValid);
    EXPECT_EQ(context.ppqPosition, 0.0);
}

// Each record read into the position the processor keeps from block to
// block gives what it gives read alone, whatever the record before held.
TEST(Vst3Transport, ARecordReadsIntoAKeptPositionAsIntoAFreshOne) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        uint32_t state;
        int64_t frame;
        double beat, tempo;
        int32_t numerator, denominator;
    } records[] = {
        {kPlaying | kTempoValid | kProjectTimeMusicValid | kTimeSigValid, 1000, 7.5, 150.0, 3, 4},
        {kProjectTimeMusicValid, -5, 3.0, nan, 0, 0},
        {kTempoValid | kTimeSigValid, int64_t{1} << 40, inf, 90.0, 7, 8},
        {kPlaying | kProjectTimeMusicValid | kTimeSigValid, 44100, nan, 120.0, 4, 0},
        {0, 0, 1.0, 1.0, 1, 1},
        {kPlaying | kTempoValid | kProjectTimeMusicValid | kTimeSigValid, 64, 0.25, inf, 6, 8},
    };
    // Kept outside the loop so that each record is read over the last one's values. The second
    // record, without tempo or time signature, would show a leftover 150 and 3 beats a bar if the
    // reader did not clear them.
    mpc::HostPosition kept;
    for (const auto& r : records) {
        ProcessContext record{};
        record.state = r.state;
        record.projectTimeSamples = r.frame;
        record.projectTimeMusic = r.beat;
        record.tempo = r.tempo;
        record.timeSigNumerator = r.numerator;
        record.timeSigDenominator = r.denominator;
        readHostPosition(&record, kept);
        const mpc::HostPosition fresh = hostPositionOf(record);
        // Gives the defaults that a field must return to when its flag is off or its value is
        // unusable.
        const mpc::HostPosition alone{};
        ASSERT_EQ(kept.hasFrame, fresh.hasFrame);
        // The frame is taken whatever the state bits say, even from the record whose state is 0.
        EXPECT_EQ(kept.frame, static_cast<double>(r.frame));
        EXPECT_EQ(kept.hasSpeed, fresh.hasSpeed);
        EXPECT_EQ(kept.speed, (r.state & kPlaying) != 0 ? 1.0 : 0.0);
        EXPECT_EQ(kept.hasBeat, (r.state & kProjectTimeMusicValid) != 0 && std::isfinite(r.beat));
        EXPECT_EQ(kept.beat, kept.hasBeat ? r.beat : alone.beat);
        EXPECT_EQ(kept.hasBeatsPerMinute, (r.state & kTempoValid) != 0 && std::isfinite(r.tempo));
        EXPECT_EQ(kept.beatsPerMinute, kept.hasBeatsPerMinute ? r.tempo : alone.beatsPerMinute);
        EXPECT_EQ(kept.hasBeatsPerBar, (r.state & kTimeSigValid) != 0 && r.numerator > 0 && r.denominator > 0);
        // Beats are quarter notes, so 7/8 gives 3.5 to the bar and 6/8 gives 3; a denominator of 0
        // is turned away before the division.
        EXPECT_EQ(kept.beatsPerBar, kept.hasBeatsPerBar ? r.numerator * 4.0 / r.denominator : alone.beatsPerBar);
        EXPECT_TRUE(kept.hasBeatUnit && kept.beatUnit == 4.0);
        EXPECT_TRUE(!kept.hasBar && kept.grainBeats == 0.0);
        EXPECT_EQ(fresh.frame, kept.frame);
        EXPECT_EQ(fresh.hasBeat, kept.hasBeat);
        EXPECT_EQ(fresh.beatsPerBar, kept.beatsPerBar);
    }
}

// A sample position becomes the double the language's conversion gives,
// where it is exact and where it rounds, up to the ends of the range.
TEST(Vst3Transport, SamplePositionsConvertAsTheLanguageConverts) {
    // From 2^53 on, a double no longer holds every integer: 2^53 + 1 lies halfway between two
    // doubles and rounds to the even one, 2^53.
    const int64_t edge = int64_t{1} << 53;
    const int64_t cases[] = {0,
                             1,
                             -1,
                             44100,
                             (int64_t{1} << 32) - 1,
                             int64_t{1} << 32,
                             -(int64_t{1} << 32) - 1,
                             (int64_t{1} << 31) + 12345,
                             -(int64_t{1} << 31),
                             edge - 1,
                             edge,
                             edge + 1,
                             -edge,
                             -edge - 1,
                             -edge + 1,
                             std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min(),
                             0x123456789ABCDEF0LL,
                             -0x0123456789ABCDELL};
    for (const int64_t frame : cases) EXPECT_EQ(frameAsDouble(frame), static_cast<double>(frame)) << frame;
    uint64_t x = 29;
    for (int k = 0; k < 100000; ++k) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The shift, 0 to 63, varies the magnitude from full 64-bit values down to a few bits, so
        // both exact and rounded conversions are met, with either sign.
        const int64_t frame = static_cast<int64_t>(x) >> (x % 64);
        ASSERT_EQ(frameAsDouble(frame), static_cast<double>(frame)) << frame;
    }
}

}  // namespace

// The position follower on its own: what it does with a host's position that
// agrees with its count, one within rounding of it, a jump, a tempo change,
// a stop, a frame that tells the position, and a host with no position.

#include <gtest/gtest.h>

#include <cmath>

#include "core/PositionFollower.h"

namespace {

constexpr double kRate = 48000.0;

mpc::HostPosition playing(double beat, double beatsPerMinute = 120.0) {
    mpc::HostPosition p;
    p.hasSpeed = p.hasBeat = p.hasBeatsPerMinute = true;
    p.speed = 1.0, p.beat = beat, p.beatsPerMinute = beatsPerMinute;
    return p;
}

mpc::ProcessContext contextOf(const mpc::PositionFollower& follower) {
    mpc::ProcessContext context{};
    mpc::fillTransport(follower, context, kRate);
    return context;
}

TEST(PositionFollower, CountsThroughRoundingAndFollowsWhatIsReal) {
    // Anchored at beat 8, then 24000 frames on (one beat at 120 BPM): the own count is 9.
    const double own = 9.0;
    const struct {
        const char* what;
        mpc::HostPosition sent;
        double expected;
        bool playing;
    } cases[] = {
        {"a position that agrees is taken as sent", playing(own + 1e-12), own + 1e-12, true},
        {"a little behind: rounding, the count goes on", playing(own - 1.0 / 384.0), own, true},
        {"a little ahead: rounding, the count goes on", playing(own + 1.0 / 1920.0), own, true},
        {"a jump is followed", playing(own + 0.5), own + 0.5, true},
        {"a tempo change is followed", playing(own - 1.0 / 384.0, 121.0), own - 1.0 / 384.0, true},
        {"a stop is followed",
         [&] {
             mpc::HostPosition p = playing(own - 1.0 / 384.0);
             p.speed = 0.0;
             return p;
         }(),
         own - 1.0 / 384.0, false},
    };
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::followPosition(follower, playing(8.0), kRate);
        mpc::advanceFollower(follower, 24000);
        mpc::followPosition(follower, c.sent, kRate);
        const mpc::ProcessContext context = contextOf(follower);
        EXPECT_EQ(context.ppqPosition, c.expected) << c.what;
        EXPECT_EQ(context.playing, c.playing) << c.what;
    }
}

TEST(PositionFollower, AFrameThatTellsThePositionReplacesItsRounding) {
    // At 120 BPM frame 100000 is quarter note 4.1666…; the host rounded it to
    // 1/1920 beat.
    const double exact = 100000.0 * 120.0 / (60.0 * kRate);
    const struct {
        const char* what;
        double sent;
        double expected;
    } cases[] = {
        {"rounded: the frame's position", std::floor(exact * 1920.0) / 1920.0, exact},
        {"far from the frame's position: as sent", 37.0, 37.0},
    };
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::HostPosition p = playing(c.sent);
        p.hasFrame = true, p.frame = 100000.0;
        mpc::followPosition(follower, p, kRate);
        EXPECT_EQ(contextOf(follower).ppqPosition, c.expected) << c.what;
    }
}

TEST(PositionFollower, AHostWithoutAPositionLeavesThePatternStill) {
    mpc::PositionFollower follower;
    mpc::HostPosition p;
    p.hasFrame = p.hasSpeed = true;
    p.frame = 5000.0, p.speed = 1.0;
    mpc::followPosition(follower, p, kRate);
    mpc::advanceFollower(follower, 256);
    const mpc::ProcessContext context = contextOf(follower);
    EXPECT_TRUE(context.hasTransport);
    EXPECT_FALSE(context.playing);
    EXPECT_FALSE(context.ppqValid);
}

}  // namespace

// The position follower on its own: what it does with a host's position that
// agrees with its count, one within rounding of it, a jump, a tempo change,
// a stop, a frame that runs on or jumps, a frame that tells the position, a
// host that sends whole beats late, and a host with no position; and the
// shortcut for steady positions against the full path over random transports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

// Playing at 120 BPM, 24000 frames a beat, from beat 0 at frame origin, and
// 30 000 frames later: the own count is 1.25 beats. Where the origin is not
// frame 0 the frames do not tell the song position.
TEST(PositionFollower, TheFrameTellsRoundingFromARelocation) {
    auto at = [](double beat, double frame, double grain = 0.0) {
        mpc::HostPosition p = playing(beat);
        p.hasFrame = true, p.frame = frame, p.grainBeats = grain;
        return p;
    };
    const double late = 1.25 - 1.0 / 384.0;
    const struct {
        const char* what;
        double origin;
        mpc::HostPosition sent;
        double expected;
    } cases[] = {
        {"fine rounding, the frame runs on: the count goes on", 50000.0, at(late, 80000.0), 1.25},
        {"a whole beat from a host of whole beats, the frame runs on: rounding", 50000.0, at(1.0, 80000.0, 1.0), 1.25},
        {"the same from a host of fine rounding: a jump", 50000.0, at(1.0, 80000.0), 1.0},
        {"a nudge within rounding, the frame jumped by 2 ms: followed", 50000.0, at(late, 79904.0), late},
        {"a relocation onto a whole beat, taken from a frame that tells", 0.0, at(1.0, 30500.0, 1.0),
         30500.0 / 24000.0},
        {"a frame that passed through a float runs on", 50000.0, at(late, 80000.25), 1.25},
        {"ahead of the count by more than rounding: followed", 50000.0, at(1.5, 80000.0, 1.0), 1.5},
    };
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::followPosition(follower, at(0.0, c.origin, c.sent.grainBeats), kRate);
        mpc::advanceFollower(follower, 30000);
        mpc::followPosition(follower, c.sent, kRate);
        EXPECT_EQ(contextOf(follower).ppqPosition, c.expected) << c.what;
    }

    // A position without its tempo does not say that the tempo held: taken as sent.
    mpc::PositionFollower follower;
    mpc::followPosition(follower, at(0.0, 0.0), kRate);
    mpc::advanceFollower(follower, 30000);
    mpc::HostPosition untimed = at(1.25 - 1.0e-4, 30000.0);
    untimed.hasBeatsPerMinute = false;
    mpc::followPosition(follower, untimed, kRate);
    EXPECT_EQ(contextOf(follower).ppqPosition, 1.25 - 1.0e-4);
}

TEST(PositionFollower, ARoundedStartIsTakenFromAFrameThatTellsTheSongPosition) {
    // At 120 BPM frame 100000 is beat 4.1666…
    const double exact = 100000.0 / 24000.0;
    const struct {
        const char* what;
        double sent;
        double grain;
        double frame;
        double expected;
    } cases[] = {
        {"rounded down to 1/384 beat", std::floor(exact * 384.0) / 384.0, 0.0, 100000.0, exact},
        {"a whole beat from a host of whole beats", 4.0, 1.0, 100000.0, exact},
        {"a whole beat from any other host stands", 4.0, 0.0, 96100.0, 4.0},
        {"a figure no host rounds to stands", exact - 1.0e-4, 0.0, 100000.0, exact - 1.0e-4},
        {"far from the frame's position: as sent", 37.0, 0.0, 100000.0, 37.0},
    };
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::HostPosition p = playing(c.sent);
        p.hasFrame = true, p.frame = c.frame, p.grainBeats = c.grain;
        mpc::followPosition(follower, p, kRate);
        EXPECT_EQ(contextOf(follower).ppqPosition, c.expected) << c.what;
    }
}

// A host whose positions are exact, its frame 100 frames ahead of the song
// position (a tempo map, a pre-roll): 30 000 frames after beat 0 it sends
// beat 1.25, a figure on the tick grid, with a change. The position is taken
// as sent, bit for bit, not from the frame, which lies within rounding of it.
TEST(PositionFollower, AChangeWhileTheFrameRunsOnKeepsAnExactPosition) {
    auto at = [](double beat, double frame) {
        mpc::HostPosition p = playing(beat);
        p.hasFrame = true, p.frame = frame;
        p.hasBeatsPerBar = true, p.beatsPerBar = 4.0;
        return p;
    };
    mpc::HostPosition slower = at(1.25, 30100.0), threeFour = slower, untimed = slower, halfSpeed = slower;
    slower.beatsPerMinute = 119.3;
    threeFour.beatsPerBar = 3.0;
    untimed.hasBeatsPerMinute = false;
    halfSpeed.speed = 0.5;
    const struct {
        const char* what;
        mpc::HostPosition sent;
    } cases[] = {{"a tempo change", slower},
                 {"a meter change", threeFour},
                 {"a position without its tempo", untimed},
                 {"a speed change", halfSpeed}};
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::followPosition(follower, at(0.0, 100.0), kRate);
        mpc::advanceFollower(follower, 30000);
        mpc::followPosition(follower, c.sent, kRate);
        EXPECT_EQ(contextOf(follower).ppqPosition, 1.25) << c.what;
    }
}

// Between two positions of an exact host came a call without one, after
// which the count no longer runs with the host's: the next position is taken
// as sent, though it lies within rounding of the count.
TEST(PositionFollower, ACountThatNoPositionConfirmedTakesTheNextAsSent) {
    auto at = [](double beat, double frame, double beatsPerMinute) {
        mpc::HostPosition p = playing(beat, beatsPerMinute);
        p.hasFrame = true, p.frame = frame;
        return p;
    };
    auto noBeat = [&](double frame, double beatsPerMinute) {
        mpc::HostPosition p = at(0.0, frame, beatsPerMinute);
        p.hasBeat = false;
        return p;
    };
    // At 121 BPM, its tempo left out, then given without a position.
    const double q121 = 121.0 / (60.0 * kRate);
    mpc::HostPosition untimed = at(30000.0 * q121, 30000.0, 121.0);
    untimed.hasBeatsPerMinute = false;
    const struct {
        const char* what;
        std::vector<mpc::HostPosition> sent;  // 30 000, then 240 and 24 000 frames apart
        double expected;
    } cases[] = {
        {"a tempo given without a position, after positions without it",
         {untimed, noBeat(30240.0, 121.0), at(54240.0 * q121, 54240.0, 121.0)},
         54240.0 * q121},
        {"a frame that jumped by 100 frames while no position came",
         {at(1.25, 30000.0, 120.0), noBeat(30340.0, 120.0), at(54340.0 / 24000.0, 54340.0, 120.0)},
         54340.0 / 24000.0},
    };
    for (const auto& c : cases) {
        mpc::PositionFollower follower;
        mpc::followPosition(follower, at(0.0, 0.0, 120.0), kRate);
        const int64_t gaps[] = {30000, 240, 24000};
        for (size_t i = 0; i < c.sent.size(); ++i) {
            mpc::advanceFollower(follower, gaps[i]);
            mpc::followPosition(follower, c.sent[i], kRate);
        }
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

// The first field in which two followers differ, bit for bit; null where none.
const char* differingField(const mpc::PositionFollower& a, const mpc::PositionFollower& b) {
    auto bits = [](double v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    if (a.known != b.known) return "known";
    if (a.positionKnown != b.positionKnown) return "positionKnown";
    if (a.frameKnown != b.frameKnown) return "frameKnown";
    if (a.tempoKnown != b.tempoKnown) return "tempoKnown";
    if (a.meterKnown != b.meterKnown) return "meterKnown";
    if (a.countConfirmed != b.countConfirmed) return "countConfirmed";
    if (bits(a.speed) != bits(b.speed)) return "speed";
    if (bits(a.beatsPerMinute) != bits(b.beatsPerMinute)) return "beatsPerMinute";
    if (bits(a.beatsPerBar) != bits(b.beatsPerBar)) return "beatsPerBar";
    if (bits(a.beatUnit) != bits(b.beatUnit)) return "beatUnit";
    if (bits(a.anchorQuarters) != bits(b.anchorQuarters)) return "anchorQuarters";
    if (bits(a.anchorFrame) != bits(b.anchorFrame)) return "anchorFrame";
    if (a.elapsed != b.elapsed) return "elapsed";
    return nullptr;
}

// Whether two positions give the same figures: which of speed, tempo, meter
// and beat unit, the same values, the same grain.
bool sameFigures(const mpc::HostPosition& a, const mpc::HostPosition& b) {
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.hasSpeed == b.hasSpeed && a.hasBeatsPerMinute == b.hasBeatsPerMinute &&
           a.hasBeatsPerBar == b.hasBeatsPerBar && a.hasBeatUnit == b.hasBeatUnit && same(a.speed, b.speed) &&
           same(a.beatsPerMinute, b.beatsPerMinute) && same(a.beatsPerBar, b.beatsPerBar) &&
           same(a.beatUnit, b.beatUnit) && same(a.grainBeats, b.grainBeats);
}

// Transports as hosts send them, mostly steady: a frame that runs on with the
// blocks and a beat that a host counted and rounded (to ticks, to a float,
// down to a whole beat, a period late), at times a relocation, a tempo, meter
// or speed change, a stop, a field left out, a value that is no number. Every
// position goes through followPosition, through the full path and, where its
// figures are the last one's, through followBeatAndFrame; the followers must
// agree in every bit after each one.
TEST(PositionFollower, TheShortcutGivesTheFullPathsBitsForRandomTransports) {
    std::mt19937_64 random(29);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; };
    auto pick = [&](const std::vector<double>& values) {
        return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int session = 0; session < 300; ++session) {
        const double rate = pick({44100.0, 48000.0, 96000.0});
        const int64_t block = static_cast<int64_t>(pick({1.0, 64.0, 256.0, 333.0, 1024.0}));
        const double rounding = pick({0.0, 1.0 / 1920.0, 1.0 / 384.0, -1.0, 1.0});  // -1: through a float
        double frame = chance(0.5) ? 0.0 : std::floor(pick({1.0e3, 1.0e6, 3.0e9}) * 1.37);
        double speed = pick({1.0, 1.0, 0.0, 0.5});
        double tempo = pick({120.0, 133.0, 87.3, 400.0});
        double beatsPerBar = pick({4.0, 3.0, 7.0});
        double beatUnit = pick({4.0, 4.0, 8.0});
        double origin = chance(0.5) ? 0.0 : pick({-100.0, 37.5, 1.0e4});  // the frame of beat 0
        mpc::PositionFollower shortcut, full, beatwise;
        mpc::HostPosition last;
        bool lastFinite = false;  // last gave a finite beat and frame, as followBeatAndFrame asks
        for (int b = 0; b < 200; ++b) {
            if (chance(0.03)) frame += pick({1.0, -1.0, 0.25, 5000.0, -64.0});
            if (chance(0.02)) speed = pick({0.0, 1.0, 0.5, -1.0});
            if (chance(0.02)) {
                const double exactBeat = (frame - origin) * tempo / (60.0 * rate);
                tempo = pick({120.0, 133.0, 87.3, 400.0});
                origin = frame - exactBeat * 60.0 * rate / tempo;
            }
            if (chance(0.01)) beatsPerBar = pick({4.0, 3.0, 7.0});
            if (chance(0.01)) beatUnit = pick({4.0, 8.0});
            if (chance(0.02)) origin = frame - pick({0.0, 13.0, 24000.0});
            mpc::HostPosition p;
            p.hasFrame = !chance(0.03), p.hasSpeed = !chance(0.03), p.hasBeat = !chance(0.05);
            p.hasBeatsPerMinute = !chance(0.05), p.hasBeatsPerBar = !chance(0.05), p.hasBeatUnit = !chance(0.05);
            p.hasBar = !p.hasBeat && chance(0.5);
            p.frame = frame, p.speed = speed, p.beatsPerMinute = tempo;
            p.beatsPerBar = beatsPerBar, p.beatUnit = beatUnit;
            double beat = (frame - origin) * tempo / (60.0 * rate) * beatUnit / 4.0;
            if (rounding > 0.0) beat = std::floor(beat / rounding) * rounding;
            if (rounding < 0.0) beat = static_cast<float>(beat);
            if (rounding == 1.0 && chance(0.5)) beat -= 1.0;  // a period late
            p.grainBeats = rounding == 1.0 ? 1.0 : 0.0;
            p.beat = beat;
            p.bar = std::floor(beat / beatsPerBar), p.barBeat = beat - p.bar * beatsPerBar;
            if (chance(0.01)) p.beat = pick({nan, inf, -inf});
            if (chance(0.01)) p.frame = pick({nan, inf});
            if (chance(0.01)) p.speed = nan;
            if (chance(0.01)) p.beatsPerMinute = pick({nan, 0.0, -120.0, 2.0e6});
            if (chance(0.01)) p.beatsPerBar = pick({nan, 0.0});
            if (chance(0.01)) p.beatUnit = pick({nan, -4.0});
            if (chance(0.005)) {
                mpc::resetFollower(shortcut), mpc::resetFollower(full), mpc::resetFollower(beatwise);
                lastFinite = false;
            }
            mpc::followPosition(shortcut, p, rate);
            mpc::followPositionFully(full, p, rate);
            // The third follower takes a position of the last one's figures
            // through followBeatAndFrame, as the VST 2.4 bridge does.
            const bool finite = p.hasBeat && p.hasFrame && std::isfinite(p.beat) && std::isfinite(p.frame);
            if (!(lastFinite && finite && sameFigures(p, last) &&
                  mpc::followBeatAndFrame(beatwise, p.beat, p.frame, p.grainBeats, rate))) {
                mpc::followPosition(beatwise, p, rate);
            }
            last = p, lastFinite = finite;
            const char* field = differingField(shortcut, full);
            ASSERT_EQ(field, nullptr) << field << " differs: session " << session << ", block " << b;
            field = differingField(beatwise, full);
            ASSERT_EQ(field, nullptr) << field << " differs beat by beat: session " << session << ", block " << b;
            const int64_t frames = chance(0.02) ? block / 2 + 1 : block;  // a host's short block
            mpc::advanceFollower(shortcut, frames);
            mpc::advanceFollower(full, frames);
            mpc::advanceFollower(beatwise, frames);
            frame += static_cast<double>(frames) * (speed == speed ? speed : 0.0);
        }
    }
}

}  // namespace

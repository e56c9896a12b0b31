// The step clock, from a host playing and from the free-running clock. Hits
// are read off the pulse key, 65 samples after the hit sample.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "RenderHarness.h"
#include "instrument/StepClock.h"
#include "instrument/TUNDRIX.h"

namespace {

using namespace tundrix;
using render_harness::Session;

// At this rate and 120 BPM a quarter note is 22050 samples and a step, a quarter of that, is
// 5512.5, which is why several tests run 11025 or 22050 samples at a time.
constexpr double kRate = 44100.0;

// The first host sample at or after the quarter-note position (within the
// clock's boundary nudge), for a host that starts at startPpq.
int64_t sampleOf(double ppq, double startPpq, double tempo) {
    // The nudge is taken off before rounding up, so a position that floating point leaves a hair
    // above a whole sample doesn't slip to the next one. From 0 at 120 BPM, 0.5 gives 11024.99994
    // and so 11025.
    return static_cast<int64_t>(std::ceil((ppq - startPpq - 2.5e-9) * 60.0 * kRate / tempo));
}

void expectHitsNear(const std::vector<int64_t>& hits, const std::vector<int64_t>& expected, const char* what) {
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, so the calling test carries on. Each hit may then be one sample off, which absorbs
    // rounding in the tempo arithmetic.
    ASSERT_EQ(hits.size(), expected.size()) << what;
    for (size_t k = 0; k < hits.size(); ++k) EXPECT_NEAR(hits[k], expected[k], 1) << what << " hit " << k;
}

class StepClock : public ::testing::Test {
protected:
    // Tests that use this session directly expect 120 BPM and a start at quarter note 0, though
    // the constructor sets neither; they rest on the session's own defaults.
    StepClock() : session(plugin) {
        render_harness::usePulseKey(plugin);
        session.transport.playing = true;
        session.transport.ppqValid = true;
    }
    void setSteps(std::initializer_list<int> onSteps) {
        for (int s = 0; s < kNumSteps; ++s) plugin.setParameterPlain(static_cast<Param>(kStep1 + s), 0.0f);
        for (int s : onSteps) plugin.setParameterPlain(static_cast<Param>(kStep1 + s - 1), 1.0f);
    }
    // Declared before the session because the session is constructed from it and members are built
    // in declaration order.
    TUNDRIX plugin;
    Session session;
};

// A start inside a step doesn't fire that step: from 0.1 the beat at 0 has already begun, so the
// first hit is at 1.0. Negative starts check that the cycles line up with quarter note 0 and not
// with the start of playback, as with half time from -3.0, which hits at -2.0 and 0.0.
TEST_F(StepClock, PatternsFromHostsAtSeveralTemposAndStarts) {
    const struct {
        int pattern;
        double tempo;
        double start;
        std::vector<double> hitsPpq;
    } cases[] = {
        {kFourFloor, 120.0, 0.0, {0.0, 1.0, 2.0, 3.0}},
        {kFourFloor, 120.0, 0.1, {1.0, 2.0, 3.0, 4.0}},
        {kFourFloor, 93.0, -1.0, {-1.0, 0.0, 1.0, 2.0}},
        {kFourFloor, 171.5, -0.3, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}},
        {kOffbeat, 120.0, 0.0, {0.5, 1.5, 2.5, 3.5}},
        {kOffbeat, 140.0, -2.0, {-1.5, -0.5, 0.5, 1.5, 2.5}},
        {kHalfTime, 120.0, 0.0, {0.0, 2.0}},
        {kHalfTime, 100.0, -3.0, {-2.0, 0.0}},
        {kEighths, 128.0, 0.0, {0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}},
        {kCustom16, 120.0, 0.0, {0.0, 1.0, 2.0, 3.0}},  // default toggles: every beat
    };
    for (const auto& c : cases) {
        TUNDRIX fresh;
        render_harness::usePulseKey(fresh);
        fresh.setParameterPlain(kPattern, static_cast<float>(c.pattern));
        Session host(fresh);
        // In order: playing, position valid, tempo in BPM, position in quarter notes.
        host.transport = {true, true, c.tempo, c.start};
        const double seconds = 2.0;
        host.run(static_cast<int64_t>(seconds * kRate), 256);
        std::vector<int64_t> expected;
        for (double ppq : c.hitsPpq) {
            const int64_t n = sampleOf(ppq, c.start, c.tempo);
            // A hit shows up 65 samples late, so one too close to the end of the run can't be seen
            // and isn't expected. At 120 BPM from 0, position 4.0 would be sample 88200, the
            // length of the run itself.
            if (n + 65 < static_cast<int64_t>(seconds * kRate)) expected.push_back(n);
        }
        expectHitsNear(host.hits(), expected,
                       ("pattern " + std::to_string(c.pattern) + " tempo " + std::to_string(c.tempo) + " start " +
                        std::to_string(c.start))
                           .c_str());
    }
}

TEST_F(StepClock, SwingMovesOnlyOddStepsOfCustom16) {
    const struct {
        float swing;
        // Where step 1 starts, in quarter notes. Swing is the share of a two-step pair, half a
        // quarter note, that passes before the odd step: 75 % of 0.5 is 0.375, and 50 % gives the
        // even 0.25.
        double offset;
    } cases[] = {{50.0f, 0.25}, {75.0f, 0.375}, {62.5f, 0.3125}};
    for (const auto& c : cases) {
        TUNDRIX fresh;
        render_harness::usePulseKey(fresh);
        fresh.setParameterPlain(kPattern, static_cast<float>(kCustom16));
        // Just the second step is on, so every hit shows the swung position and none comes from an
        // even step.
        for (int s = 0; s < kNumSteps; ++s) fresh.setParameterPlain(static_cast<Param>(kStep1 + s), s == 1);
        fresh.setParameterPlain(kSwing, c.swing);
        Session host(fresh);
        host.transport = {true, true, 120.0, 0.0};
        // 6.5 seconds are 13 quarter notes: enough to reach the latest fourth hit, at 12.375, and
        // too short for a fifth at 16.25.
        host.run(static_cast<int64_t>(6.5 * kRate), 512);  // four bars of two seconds
        expectHitsNear(host.hits(),
                       {sampleOf(c.offset, 0, 120), sampleOf(4 + c.offset, 0, 120), sampleOf(8 + c.offset, 0, 120),
                        sampleOf(12 + c.offset, 0, 120)},
                       std::to_string(c.swing).c_str());
    }
}

TEST_F(StepClock, SwingLeavesTheFixedPatternsAlone) {
    plugin.setParameterPlain(kPattern, static_cast<float>(kEighths));
    plugin.setParameterPlain(kSwing, 75.0f);
    // 1.2 seconds cover 2.4 quarter notes, so the eighth at 2.0 is the last one and the next, at
    // 2.5, lies outside the run.
    session.run(static_cast<int64_t>(1.2 * kRate), 128);
    expectHitsNear(session.hits(),
                   {0, sampleOf(0.5, 0, 120), sampleOf(1.0, 0, 120), sampleOf(1.5, 0, 120), sampleOf(2.0, 0, 120)},
                   "eighths at 75 %");
}

TEST_F(StepClock, FreeRunningTempoIsLimitedTo20And400Bpm) {
    const struct {
        double hostTempo;
        double clockTempo;
        double seconds;
    } cases[] = {{10.0, 20.0, 7.0}, {1000.0, 400.0, 0.5}, {250.0, 250.0, 1.0}};
    for (const auto& c : cases) {
        TUNDRIX fresh;
        render_harness::usePulseKey(fresh);
        Session host(fresh);
        // With the position marked invalid the clock counts for itself and takes just the tempo
        // from the host.
        host.transport = {true, false, c.hostTempo, 0.0};
        // The run lengths let the hit count show the limit. Seven seconds at 20 BPM hold beats at
        // 0, 3 and 6 seconds, where 10 BPM would give two; half a second at 400 BPM holds four.
        host.run(static_cast<int64_t>(c.seconds * kRate), 1024);
        std::vector<int64_t> expected;
        for (double ppq = 0.0; sampleOf(ppq, 0, c.clockTempo) + 65 < c.seconds * kRate; ppq += 1.0) {
            expected.push_back(sampleOf(ppq, 0, c.clockTempo));
        }
        expectHitsNear(host.hits(), expected, std::to_string(c.hostTempo).c_str());
    }
}

TEST_F(StepClock, RelocationFiresTheStepItLandsInWhereverInsideTheStep) {
    session.run(22050, 441);              // quarter notes 0 .. 1
    // 6.1 times 4 is 24.4, so step 24, a multiple of 4. The jump replaces position 1.0 before its
    // sample is rendered, so the hit at 22050 belongs to the new place; the next follows 0.9
    // quarter notes, or 19845 samples, later.
    session.transport.ppqPosition = 6.1;  // inside step 24, a beat
    session.run(22050, 441);
    const int64_t jump = 22050;
    expectHitsNear(session.hits(), {0, jump, jump + sampleOf(7.0, 6.1, 120)}, "relocation");
}

TEST_F(StepClock, RelocationIntoAStepWithoutHitWaitsForTheNextHit) {
    session.run(22050, 441);
    // 6.3 times 4 is 25.2, and step 25 has no hit in the four-to-the-floor cycle, so the first
    // sound after the jump is the beat at 7.0, 15435 samples on.
    session.transport.ppqPosition = 6.3;  // inside step 25, not a beat
    session.run(22050, 441);
    expectHitsNear(session.hits(), {0, 22050 + sampleOf(7.0, 6.3, 120)}, "relocation off the beat");
}

TEST_F(StepClock, AutoClockBackOnFiresOnlyOnAStepStart) {
    session.run(11025, 441);  // 0 .. 0.5
    plugin.setParameterPlain(kClock, 0.0f);
    session.run(12348, 441);  // to 1.06: the beat at 1 passes while off
    plugin.setParameterPlain(kClock, 1.0f);
    // Position 1.06 lies in step 4, itself a beat. A clock that treated switching on like a
    // relocation would fire here, at sample 23373; the expected hit is the beat at 2.0, sample
    // 44100.
    const int64_t backOn = 11025 + 12348;
    session.run(22050, 441);
    expectHitsNear(session.hits(), {0, backOn + sampleOf(2.0, 1.06, 120)}, "back on inside a step");

    TUNDRIX exact;
    render_harness::usePulseKey(exact);
    Session host(exact);
    host.transport = {true, true, 120.0, 0.0};
    host.run(11025, 441);
    exact.setParameterPlain(kClock, 0.0f);
    host.run(11025, 441);  // to exactly quarter note 1
    exact.setParameterPlain(kClock, 1.0f);
    host.run(11025, 441);
    expectHitsNear(host.hits(), {0, 22050}, "back on at a step start");
}

TEST_F(StepClock, NoteOnIsIgnoredOnlyWhileTheClockRuns) {
    const struct {
        bool clockOn;
        bool playing;
        bool plays;
    } cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        TUNDRIX fresh;
        render_harness::usePulseKey(fresh);
        fresh.setParameterPlain(kClock, c.clockOn ? 1.0f : 0.0f);
        Session host(fresh);
        // 8192 samples are about 0.37 quarter notes, so the run ends near 0.47 and any hit must
        // come from the note.
        host.transport = {c.playing, true, 120.0, 0.1};  // no beat within the run
        host.run(8192, 512, {render_harness::noteOn(1000, 100)});
        const std::vector<int64_t> expected = c.plays ? std::vector<int64_t>{1000} : std::vector<int64_t>{};
        // Compared exactly, without the one-sample tolerance, because a note's sample offset needs
        // no tempo arithmetic.
        EXPECT_EQ(host.hits(), expected) << c.clockOn << c.playing;
    }
}

TEST_F(StepClock, StoppedHostGivesNoHitsButThePositionFollows) {
    session.transport.playing = false;
    // A beat, so a clock that ignored the stopped transport would hit at once.
    session.transport.ppqPosition = 3.0;
    session.run(44100, 512);
    EXPECT_TRUE(session.hits().empty());
    EXPECT_EQ(plugin.clockPosition, 3.0);
    EXPECT_EQ(plugin.lastStep, kNoStep);
    // Resting by now, it still follows the stopped host's moves.
    ASSERT_TRUE(plugin.limiterRest.resting);
    for (double moved : {7.5, 0.25}) {
        session.transport.ppqPosition = moved;
        session.run(16, 16);
        EXPECT_EQ(plugin.clockPosition, moved);
    }
}

// A host position whose step has no 64-bit number counts as no position: the
// clock runs on freely from where it stood.
TEST_F(StepClock, PositionBeyondTheStepRangeLeavesTheClockRunningOn) {
    // There are four steps to a quarter note, so 2.4e18 means step 9.6e18, past the 64-bit limit
    // of about 9.22e18.
    const double unusable[] = {1e300,
                               -1e300,
                               2.4e18,
                               -2.4e18,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (double position : unusable) {
        TUNDRIX fresh;
        render_harness::usePulseKey(fresh);
        Session host(fresh);
        host.transport = {true, true, 120.0, 0.0};
        host.run(11025, 441);
        host.transport.ppqPosition = position;
        host.run(11025, 441);
        host.transport.ppqPosition = position;
        host.run(44100 - 22050, 441);
        // The second hit falls in the run where the position is unusable, so it proves that the
        // clock counted on from 0.5 to the beat at 1.0.
        expectHitsNear(host.hits(), {0, 22050}, std::to_string(position).c_str());
        EXPECT_NEAR(fresh.clockPosition, 2.0, 1e-6);
    }
}

TEST(StepLocation, StepsAndStartsWithSwingAndAtTheRangeEdges) {
    const struct {
        double position;
        float swing;
        int64_t step;
        // Counted in steps, not quarter notes: at 75 % the odd step of the first pair starts at
        // 1.5. Below zero the pair from -2 has its odd step at -0.5, so -0.1 (-0.4 steps) is in
        // step -1 and -0.3 (-1.2 steps) in step -2.
        double start;
    } cases[] = {
        {0.0, 50.0f, 0, 0.0},     {0.25 - 1e-10, 50.0f, 1, 1.0},
        {0.3, 75.0f, 0, 0.0},     {0.375, 75.0f, 1, 1.5},
        {-0.25, 50.0f, -1, -1.0}, {-0.1, 75.0f, -1, -0.5},
        {-0.3, 75.0f, -2, -2.0},  {1e15, 50.0f, 4000000000000000, 4e15},
    };
    for (const auto& c : cases) {
        StepLocation where;
        ASSERT_TRUE(locateStep(c.position, c.swing, where)) << c.position;
        EXPECT_EQ(where.step, c.step) << c.position;
        EXPECT_DOUBLE_EQ(where.stepStart, c.start) << c.position;
    }
    StepLocation where{};
    EXPECT_TRUE(locateStep(2.3e18, 50.0f, where));  // pair just below 2^62
    EXPECT_FALSE(locateStep(2.31e18, 50.0f, where));
    EXPECT_FALSE(locateStep(-2.31e18, 50.0f, where));
}

TEST(StepLocation, NegativeStepsContinueThePatternCycles) {
    for (int64_t step = -40; step < 40; ++step) {
        // The remainder of a negative number is negative in C++, so it is shifted up and reduced
        // again: step -1 gives -1, then 3.
        const int64_t r4 = ((step % 4) + 4) % 4;
        EXPECT_EQ(patternHit(kFourFloor, step, false), r4 == 0) << step;
        EXPECT_EQ(patternHit(kOffbeat, step, false), r4 == 2) << step;
        EXPECT_EQ(patternHit(kHalfTime, step, false), ((step % 8) + 8) % 8 == 0) << step;
        EXPECT_EQ(patternHit(kEighths, step, false), r4 % 2 == 0) << step;
        EXPECT_EQ(customStepSlot(step), ((step % 16) + 16) % 16) << step;
    }
    EXPECT_TRUE(patternHit(-1, 1, true));  // out-of-range indices pick the custom steps
    // Step 0 hits in three of the four fixed patterns, so a miss here shows that the flag decides.
    EXPECT_FALSE(patternHit(7, 0, false));
}

}  // namespace

// The step pattern under the ways real LV2 hosts send their transport: which
// properties, how rounded, how often. Each way is replayed against the loaded
// bundle at periods of 64, 256 and 1024 frames, three tempos, from bar 1, from
// a beat and from inside one, for four patterns, and every hit must land
// within one sample of the host's grid, none twice and none missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LilvHost.h"
#include "tests/support/HostGrid.h"

namespace {

using hostgrid::kRate;
using lv2host::Position;

// The host's transport at the start of a period.
struct Moment {
    int64_t frame;
    double beat;      // exact, in quarter notes
    double lastBeat;  // at the start of the period before; -1 before the first
    double tempo;
};

double floorTo(double value, double ticks) {
    return std::floor(value * ticks) / ticks;
}

double nearest(double value, double ticks) {
    return std::round(value * ticks) / ticks;
}

bool beatChanged(const Moment& m) {
    return m.lastBeat < 0.0 || std::floor(m.beat) != std::floor(m.lastBeat);
}

Position common(const Moment& m) {
    Position p;
    p.transportFrame = m.frame;
    p.speed = 1.0f;
    p.beatsPerMinute = static_cast<float>(m.tempo);
    p.beatsPerBar = 4.0f;
    p.beatUnit = 4;
    return p;
}

struct HostWay {
    const char* host;
    // The position the host sends at the start of this period, if any.
    std::function<std::optional<Position>(const Moment&)> send;
    bool patternPlays;
    double ticksPerBeat;  // how finely it rounds
};

const std::vector<HostWay>& hostWays() {
    static const std::vector<HostWay> ways = {
        // Bar and barBeat rounded to the nearest 1/1920 beat, no time:beat, a
        // new position only where its own prediction is off: where a beat starts.
        {"Ardour 7.3",
         [](const Moment& m) -> std::optional<Position> {
             if (!beatChanged(m)) return std::nullopt;
             Position p = common(m);
             const double beat = nearest(m.beat, 1920.0);
             p.bar = static_cast<int64_t>(std::floor(beat / 4.0));
             p.barBeat = static_cast<float>(beat - 4.0 * std::floor(beat / 4.0));
             return p;
         },
         true, 1920.0},
        // Whole beats only: time:beat the beat within the bar counted from 1,
        // time:barBeat the whole beats before the bar, sent when the beat
        // changes, so at the first period after a beat began; time:frame the
        // period's first frame, kept in a float on the way.
        {"Qtractor 0.9.31",
         [](const Moment& m) -> std::optional<Position> {
             if (!beatChanged(m)) return std::nullopt;
             Position p = common(m);
             p.transportFrame = static_cast<int64_t>(static_cast<float>(m.frame));
             const double beat = std::floor(m.beat);
             const double barStart = 4.0 * std::floor(beat / 4.0);
             p.bar = static_cast<int64_t>(barStart / 4.0);
             p.barBeat = static_cast<float>(barStart);
             p.beat = beat - barStart + 1.0;
             return p;
         },
         true, 1.0},
        // Every period, everything in 384 ticks a beat.
        {"MusE 4.1",
         [](const Moment& m) -> std::optional<Position> {
             Position p = common(m);
             const double beat = floorTo(m.beat, 384.0);
             p.bar = static_cast<int64_t>(std::floor(beat / 4.0));
             p.barBeat = static_cast<float>(beat - 4.0 * std::floor(beat / 4.0));
             p.beat = beat;
             return p;
         },
         true, 384.0},
        // A JACK timebase master's bar, beat and 1920 ticks, sent when the
        // transport changes: here once, at the start.
        {"jalv with a timebase master",
         [](const Moment& m) -> std::optional<Position> {
             if (m.lastBeat >= 0.0) return std::nullopt;
             Position p = common(m);
             const double beat = floorTo(m.beat, 1920.0);
             p.bar = static_cast<int64_t>(std::floor(beat / 4.0));
             p.barBeat = static_cast<float>(beat - 4.0 * std::floor(beat / 4.0));
             return p;
         },
         true, 1920.0},
        // The pedalboard host: the same JACK figures and the running beat, every period.
        {"pedalboard host",
         [](const Moment& m) -> std::optional<Position> {
             Position p = common(m);
             const double beat = floorTo(m.beat, 1920.0);
             p.bar = static_cast<int64_t>(std::floor(beat / 4.0));
             p.barBeat = static_cast<float>(beat - 4.0 * std::floor(beat / 4.0));
             p.beat = beat;
             return p;
         },
         true, 1920.0},
        // No timebase master: frame and speed only. The pattern stays still.
        {"jalv without a timebase master",
         [](const Moment& m) -> std::optional<Position> {
             if (m.lastBeat >= 0.0) return std::nullopt;
             Position p;
             p.transportFrame = m.frame;
             p.speed = 1.0f;
             return p;
         },
         false, 1.0},
    };
    return ways;
}

// The key pair's first channel for one playback. The host's frames count from
// origin, where its song position 0 lies.
std::vector<float> render(const HostWay& way, const hostgrid::Pattern& pattern, double tempo, int64_t firstFrame,
                          int64_t origin, uint32_t period) {
    lv2host::Plugin plugin(kRate);
    for (const auto& [id, value] : pattern.settings()) plugin.control(id) = value;
    plugin.activate();
    const double framesPerBeat = hostgrid::framesPerBeat(tempo);
    const int64_t total = hostgrid::renderLength(tempo);
    std::vector<float> key;
    double lastBeat = -1.0;
    for (int64_t first = 0; first < total; first += period) {
        const int64_t frame = firstFrame + first;
        const Moment moment{frame, static_cast<double>(frame - origin) / framesPerBeat, lastBeat, tempo};
        lastBeat = moment.beat;
        std::vector<Position> positions;
        if (std::optional<Position> position = way.send(moment)) positions.push_back(*position);
        plugin.run(period, {}, positions);
        key.insert(key.end(), plugin.outputs()[2].begin(), plugin.outputs()[2].end());
    }
    key.resize(static_cast<size_t>(total));
    return key;
}

TEST(Lv2HostPosition, EveryHostsWayOfSendingPutsEachHitOnTheGrid) {
    for (const HostWay& way : hostWays()) {
        double lowest = 0.0, highest = 0.0;
        for (const hostgrid::Start& start : hostgrid::starts()) {
            for (const double tempo : hostgrid::tempos()) {
                for (const uint32_t period : hostgrid::periods()) {
                    for (const hostgrid::Pattern& pattern : hostgrid::patterns()) {
                        const std::string what = std::string(way.host) + ", from " + start.name + ", " +
                                                 std::to_string(tempo) + " BPM, period " + std::to_string(period) +
                                                 ", " + pattern.name;
                        const int64_t first = hostgrid::startFrame(start, tempo);
                        const std::vector<int64_t> found =
                            hostgrid::hitsOn(render(way, pattern, tempo, first, 0, period));
                        if (!way.patternPlays) {
                            EXPECT_TRUE(found.empty()) << what << ": " << found.size() << " hits";
                            continue;
                        }
                        const hostgrid::Verdict v = hostgrid::judge(found, hostgrid::gridOf(pattern, start, tempo));
                        EXPECT_EQ(v.fault, "") << what;
                        lowest = std::min(lowest, v.lowest), highest = std::max(highest, v.highest);
                    }
                }
            }
        }
        if (way.patternPlays)
            std::printf("%s, LV2: hits %+.2f to %+.2f samples from the grid\n", way.host, lowest, highest);
    }
}

// A transport whose frames count from elsewhere than the song's start (as
// after a tempo change): time:frame tells nothing, and the host's rounding of
// the position it starts from is all that is known. The hits keep to it,
// steadily, also where the host sends each position a period late. A host
// that sends whole beats only can start nowhere but on a whole beat that is
// a whole frame here; from inside a beat it leaves unknown where in the beat
// the transport started.
TEST(Lv2HostPosition, FramesThatAreNotTheSongPositionAreNotTakenForIt) {
    const hostgrid::Pattern& pattern = hostgrid::patterns()[0];
    for (const HostWay& way : hostWays()) {
        if (!way.patternPlays) continue;
        const bool wholeBeats = way.ticksPerBeat < 2.0;
        const hostgrid::Start start =
            wholeBeats ? hostgrid::Start{"bar 3 beat 2", 9.0} : hostgrid::Start{"beat 9.3", 9.3};
        for (const double tempo : hostgrid::tempos()) {
            if (wholeBeats && tempo != 120.0) continue;
            for (const uint32_t period : hostgrid::periods()) {
                const std::string what =
                    std::string(way.host) + ", " + std::to_string(tempo) + " BPM, period " + std::to_string(period);
                const auto origin = static_cast<int64_t>(1.37 * hostgrid::framesPerBeat(tempo));
                const int64_t first = origin + hostgrid::startFrame(start, tempo);
                const std::vector<int64_t> found = hostgrid::hitsOn(render(way, pattern, tempo, first, origin, period));
                const std::vector<double> grid = hostgrid::gridOf(pattern, start, tempo);
                ASSERT_EQ(found.size(), grid.size()) << what;
                const double within = wholeBeats ? 1.0 : hostgrid::framesPerBeat(tempo) / way.ticksPerBeat + 1.0;
                for (size_t k = 0; k < grid.size(); ++k) {
                    EXPECT_LE(std::fabs(static_cast<double>(found[k]) - grid[k]), within) << what << ": hit " << k;
                    if (k > 0) {
                        EXPECT_LE(std::fabs(static_cast<double>(found[k] - found[k - 1]) - (grid[k] - grid[k - 1])),
                                  1.0)
                            << what << ": hit " << k;
                    }
                }
            }
        }
    }
}

}  // namespace

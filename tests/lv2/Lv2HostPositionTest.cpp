// The step pattern under the ways real LV2 hosts send their transport: which
// properties, how rounded, how often. Each way is replayed at periods of 64,
// 256 and 1024 frames against the loaded bundle, and every hit must land
// within one sample of the host's grid, none twice and none missing.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LilvHost.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kTempo = 133.0;  // a beat is no whole number of frames
constexpr int64_t kLatency = 64;
constexpr int kBars = 6;

using lv2host::Position;

// The host's transport at the start of a period.
struct Moment {
    int64_t frame;
    double beat;      // exact, in quarter notes
    double lastBeat;  // at the start of the period before; -1 before the first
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
    p.beatsPerMinute = static_cast<float>(kTempo);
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
        // time:beat the beat within the bar counted from 1, time:barBeat the
        // whole beats before the bar, in 960 ticks a beat, when a beat changes.
        {"Qtractor 0.9.31",
         [](const Moment& m) -> std::optional<Position> {
             if (!beatChanged(m)) return std::nullopt;
             Position p = common(m);
             const double beat = floorTo(m.beat, 960.0);
             const double barStart = 4.0 * std::floor(beat / 4.0);
             p.bar = static_cast<int64_t>(barStart / 4.0);
             p.barBeat = static_cast<float>(barStart);
             p.beat = beat - barStart + 1.0;
             return p;
         },
         true, 960.0},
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

// Frames where pulses on the key pair start: each rises from 0 one sample
// after the 64-sample delay.
std::vector<int64_t> hits(const std::vector<float>& key) {
    std::vector<int64_t> found;
    for (size_t n = 1; n < key.size(); ++n) {
        if (key[n] > 0.0f && key[n - 1] == 0.0f) found.push_back(static_cast<int64_t>(n) - kLatency - 1);
    }
    return found;
}

constexpr double kFramesPerBeat = 60.0 * kRate / kTempo;
const int64_t kTotal = static_cast<int64_t>(kBars * 4 * kFramesPerBeat);

// Where playback starts: the host's frame, and the frame of its song position 0.
struct Start {
    const char* name;
    int64_t frame;
    int64_t origin;
    bool framesTell;  // the frame gives the song position exactly
};

std::vector<int64_t> render(const HostWay& way, const Start& start, uint32_t period, float pattern) {
    lv2host::Plugin plugin(kRate);
    plugin.control("keykind") = 1.0f;
    plugin.control("keylevel") = 0.0f;
    plugin.control("pattern") = pattern;
    plugin.activate();
    std::vector<float> key;
    double lastBeat = -1.0;
    for (int64_t first = 0; first < kTotal; first += period) {
        const int64_t frame = start.frame + first;
        const Moment moment{frame, static_cast<double>(frame - start.origin) / kFramesPerBeat, lastBeat};
        lastBeat = moment.beat;
        std::vector<Position> positions;
        if (std::optional<Position> position = way.send(moment)) positions.push_back(*position);
        plugin.run(period, {}, positions);
        key.insert(key.end(), plugin.outputs()[2].begin(), plugin.outputs()[2].end());
    }
    key.resize(static_cast<size_t>(kTotal));
    return hits(key);
}

TEST(Lv2HostPosition, EveryHostsWayOfSendingPutsEachHitOnTheGrid) {
    const struct {
        const char* name;
        float pattern;
        double beatsApart;
    } patterns[] = {{"Four Floor", 0.0f, 1.0}, {"Half Time", 2.0f, 2.0}};
    // At the song's start; inside bar 3, on a transport whose frames count
    // from the song's start; and there on one whose frames count from elsewhere
    // (as after a tempo change), so that time:frame tells nothing. There the
    // host's rounding of the position it starts from is all that is known:
    // the hits keep to it, steadily.
    const Start starts[] = {
        {"from the start", 0, 0, true},
        {"inside bar 3", static_cast<int64_t>(9.3 * kFramesPerBeat), 0, true},
        {"inside bar 3, frames from elsewhere", 4321 + static_cast<int64_t>(9.3 * kFramesPerBeat), 4321, false}};
    for (const HostWay& way : hostWays()) {
        for (const Start& start : starts) {
            for (uint32_t period : {64u, 256u, 1024u}) {
                for (const auto& pattern : patterns) {
                    SCOPED_TRACE(std::string(way.host) + ", " + start.name + ", period " + std::to_string(period) +
                                 ", " + pattern.name);
                    const std::vector<int64_t> found = render(way, start, period, pattern.pattern);
                    if (!way.patternPlays) {
                        EXPECT_TRUE(found.empty()) << found.size() << " hits, the first at frame " << found.front();
                        continue;
                    }
                    // Hits whose pulse has started within the render, beats 1 and 3 for Half Time.
                    // A playback that starts inside a step waits for the next one.
                    std::vector<double> grid;
                    const double lastFrame = static_cast<double>(kTotal - kLatency - 1);
                    const double offset = static_cast<double>(start.origin - start.frame);
                    for (double beat = 0.0; beat * kFramesPerBeat + offset < lastFrame; beat += pattern.beatsApart) {
                        if (beat * kFramesPerBeat + offset >= 0.0) grid.push_back(beat * kFramesPerBeat + offset);
                    }
                    ASSERT_EQ(found.size(), grid.size());
                    const double within = start.framesTell ? 1.0 : kFramesPerBeat / way.ticksPerBeat + 1.0;
                    for (size_t k = 0; k < grid.size(); ++k) {
                        EXPECT_LE(std::fabs(static_cast<double>(found[k]) - grid[k]), within)
                            << "hit " << k << " at frame " << found[k] << ", the grid at " << grid[k];
                    }
                }
            }
        }
    }
}

}  // namespace

#pragma once
// The replays of real hosts' transports shared by every format's test: the
// cases (tempo, start, period, pattern), the host's grid of hits for a case,
// the hits found on the key pair, and the check that each hit lies within one
// sample of the grid, none doubled and none missing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostgrid {

constexpr double kRate = 48000.0;
constexpr int64_t kLatency = 64;
constexpr double kBeatsLong = 6.5;  // beats rendered after the start

struct Pattern {
    const char* name;
    float index;
    float swing;                   // percent
    std::vector<int> customSteps;  // Custom 16: the steps that are on, 0..15
    // The settings by parameter id, for the formats that take them by id.
    std::vector<std::pair<std::string, float>> settings() const {
        std::vector<std::pair<std::string, float>> list = {
            {"pattern", index}, {"swing", swing}, {"keykind", 1.0f}, {"keylevel", 0.0f}};
        if (index == 4.0f) {
            for (int s = 0; s < 16; ++s) {
                bool on = false;
                for (int c : customSteps) on = on || c == s;
                list.push_back({"step" + std::to_string(s + 1), on ? 1.0f : 0.0f});
            }
        }
        return list;
    }
};

inline const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = {
        {"Four Floor", 0.0f, 50.0f, {}},
        {"Half Time", 2.0f, 50.0f, {}},
        {"Offbeat", 1.0f, 50.0f, {}},
        // Odd steps moved by swing, two of them right after an even one.
        {"Custom 16 with swing", 4.0f, 62.0f, {0, 1, 3, 6, 9, 10, 15}},
    };
    return list;
}

// Where the transport starts, in beats from the song's start (4/4).
struct Start {
    const char* name;
    double beat;
};

inline const std::vector<Start>& starts() {
    static const std::vector<Start> list = {{"bar 1", 0.0}, {"bar 3 beat 2", 9.0}, {"beat 9.3", 9.3}};
    return list;
}

#ifndef TUNDRIX_SHORT_REPLAYS
inline const std::vector<double>& tempos() {
    static const std::vector<double> list = {97.3, 120.0, 133.0};
    return list;
}

inline const std::vector<int32_t>& periods() {
    static const std::vector<int32_t> list = {64, 256, 1024};
    return list;
}
#else
inline const std::vector<double>& tempos() {
    static const std::vector<double> list = {97.3};
    return list;
}

inline const std::vector<int32_t>& periods() {
    static const std::vector<int32_t> list = {256};
    return list;
}
#endif

inline double framesPerBeat(double tempo) {
    return 60.0 * kRate / tempo;
}

// The host's frame where the transport starts: the last whole frame at or
// before the start's beat, so that a start on a beat lies on it or just before.
inline int64_t startFrame(const Start& start, double tempo) {
    return static_cast<int64_t>(std::floor(start.beat * framesPerBeat(tempo) + 1e-9));
}

inline int64_t renderLength(double tempo) {
    return static_cast<int64_t>(kBeatsLong * framesPerBeat(tempo));
}

inline bool hasHit(const Pattern& p, int64_t step) {
    const int64_t s = step & 15;
    switch (static_cast<int>(p.index)) {
        case 0:
            return (s & 3) == 0;
        case 1:
            return (s & 3) == 2;
        case 2:
            return (s & 7) == 0;
        default:
            for (int c : p.customSteps) {
                if (c == s) return true;
            }
            return false;
    }
}

// The grid: frames after the render's first frame (fractional) of every hit
// the pattern has at or after the start, whose pulse begins inside the render.
inline std::vector<double> gridOf(const Pattern& p, const Start& start, double tempo) {
    const double fpb = framesPerBeat(tempo);
    const double first = static_cast<double>(startFrame(start, tempo));
    const double swingOffset = static_cast<double>(p.swing + p.swing) * 0.01;  // in sixteenths
    std::vector<double> grid;
    for (int64_t step = 0; step < 4 * 64; ++step) {
        const double sixteenths = static_cast<double>(step & ~int64_t{1}) + ((step & 1) != 0 ? swingOffset : 0.0);
        const double at = sixteenths / 4.0 * fpb - first;
        if (at < -1e-6 || !hasHit(p, step)) continue;
        if (at + static_cast<double>(kLatency) + 1.0 < static_cast<double>(renderLength(tempo))) grid.push_back(at);
    }
    return grid;
}

// The first frame of each pulse on a key channel, less the latency: a pulse
// rises from 0 one sample after its start.
inline std::vector<int64_t> hitsOn(const std::vector<float>& key) {
    std::vector<int64_t> found;
    for (size_t n = 1; n < key.size(); ++n) {
        if (key[n] > 0.0f && key[n - 1] == 0.0f) found.push_back(static_cast<int64_t>(n) - kLatency - 1);
    }
    return found;
}

// How the hits lie against the grid: an empty text when every hit is within
// one sample of its grid point; the offsets found, for the record.
struct Verdict {
    std::string fault;
    double lowest = 0.0, highest = 0.0;  // hit minus grid, in samples
};

inline Verdict judge(const std::vector<int64_t>& hits, const std::vector<double>& grid) {
    Verdict v;
    if (hits.size() != grid.size()) {
        v.fault = std::to_string(hits.size()) + " hits for " + std::to_string(grid.size()) + " on the grid";
    }
    for (size_t k = 0; k < hits.size() && k < grid.size(); ++k) {
        const double off = static_cast<double>(hits[k]) - grid[k];
        if (k == 0 || off < v.lowest) v.lowest = off;
        if (k == 0 || off > v.highest) v.highest = off;
        if (std::fabs(off) > 1.0 + 1e-6 && v.fault.empty()) {
            v.fault = "hit " + std::to_string(k) + " at frame " + std::to_string(hits[k]) + ", the grid at " +
                      std::to_string(grid[k]);
        }
    }
    return v;
}

// How hosts that give a position with every block (VST 2.4, VST 3) round
// it: the position in quarter notes sent for a block that starts at this
// frame of a song at one tempo since frame 0.
struct BlockStyle {
    const char* host;
    std::function<double(int64_t frame, double tempo)> ppq;
    // The block in which the transport starts comes split at the plug-in's
    // latency, as the period less 64 frames and 64 frames.
    bool splitsFirstBlock;
};

inline double exactPpq(int64_t frame, double tempo) {
    return static_cast<double>(frame) / framesPerBeat(tempo);
}

inline const std::vector<BlockStyle>& blockStyles() {
    static const std::vector<BlockStyle> list = {
        {"an exact host", exactPpq, false},
        // The tick of the cycle's start in 384 a beat, rounded down.
        {"MusE 4.1", [](int64_t f, double t) { return std::floor(exactPpq(f, t) * 384.0) / 384.0; }, false},
        // Rounded to the nearest 1/1920 beat.
        {"Ardour 7.3", [](int64_t f, double t) { return std::round(exactPpq(f, t) * 1920.0) / 1920.0; }, true},
        // Whole ticks, 15360 a beat, worked out in float.
        {"Qtractor 0.9.31",
         [](int64_t f, double t) {
             const float ticksPerFrame = static_cast<float>(15360.0 / framesPerBeat(t));
             const float ticks = std::floor(static_cast<float>(f) * ticksPerFrame);
             return static_cast<double>(ticks / 15360.0f);
         },
         false},
    };
    return list;
}

// The blocks of one playback: each block's first frame after the start and
// its length, periods of the given length but for a split first one.
inline std::vector<std::pair<int64_t, int32_t>> blocksOf(const BlockStyle& style, int32_t period, int64_t total) {
    std::vector<std::pair<int64_t, int32_t>> blocks;
    int64_t first = 0;
    if (style.splitsFirstBlock && period > static_cast<int32_t>(kLatency)) {
        blocks.push_back({0, period - static_cast<int32_t>(kLatency)});
        blocks.push_back({period - kLatency, static_cast<int32_t>(kLatency)});
        first = period;
    }
    for (; first < total; first += period) {
        blocks.push_back({first, static_cast<int32_t>(std::min<int64_t>(period, total - first))});
    }
    return blocks;
}

}  // namespace hostgrid

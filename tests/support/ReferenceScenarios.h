/*
 * Supplies a fixed list of renders as plain data and the two calculations needed to play and
 * compare them. A test walks the list, applies a scenario's settings, asks ppqAt for the song
 * position of a frame while the transport plays, and hands the resulting channels of two renders
 * to firstDifference. The list is built anew and returned by value, so a caller may alter its copy
 * without affecting another.
 */
#pragma once
// The reference scenarios as a host plays them: settings by parameter id and
// plain value, transport and notes; and the first frame where two renders of
// one differ. The module-equivalence tests of each format share them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scenarios {

using Channels = std::vector<std::vector<float>>;

// The frame counts below are written as multiples of 44100, so changing this rate alone would
// change how long the scenarios last.
constexpr double kRate = 44100.0;

struct Setting {
    // Not owned: the text must outlive the setting, as string literals do.
    const char* id;
    float plain;
};

struct Note {
    int64_t frame;
    uint8_t velocity;
};

struct Scenario {
    std::string name;
    std::vector<Setting> settings;
    bool playing;
    double tempo;
    double startPpq;
    int64_t frames;
    std::vector<Note> notes;
};

inline std::vector<Scenario> referenceScenarios() {
    std::vector<Scenario> list;
    list.push_back({"defaults at 120 BPM", {}, true, 120.0, 0.0, 4 * 44100, {}});
    for (int model = 0; model < 10; ++model) {
        list.push_back({"model " + std::to_string(model),
                        {{"kick", static_cast<float>(model)}, {"ghost", 0.0f}, {"clock", 0.0f}},
                        false,
                        120.0,
                        0.0,
                        3 * 44100,
                        {{0, 127}, {70000, 80}}});
    }
    // Starting half a beat before the song's origin, at 21000 frames a beat, puts beat 0 at frame
    // 10500, inside the render.
    Scenario custom{"Custom 16 with swing",
                    {{"pattern", 4.0f}, {"ghost", 0.0f}, {"swing", 66.0f}, {"tune", -3.5f}, {"kick", 5.0f}},
                    true,
                    126.0,
                    -0.5,
                    4 * 44100,
                    {}};
    static const char* const kSteps[] = {"step1", "step2",  "step3",  "step4",  "step5",  "step6",  "step7",  "step8",
                                         "step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16"};
    for (int s = 0; s < 16; ++s) {
        const bool on = s == 0 || s == 1 || s == 6 || s == 10 || s == 15;
        // Steps that are off are written too, since a step left out would keep its default, which
        // may be on.
        custom.settings.push_back({kSteps[s], on ? 1.0f : 0.0f});
    }
    list.push_back(custom);
    list.push_back({"loud limiter",
                    {{"ghost", 0.0f},
                     {"kick", 8.0f},
                     {"level", 6.0f},
                     {"drive", 100.0f},
                     {"click", 100.0f},
                     {"threshold", -24.0f},
                     {"ceiling", -0.5f},
                     {"release", 10.0f},
                     {"pattern", 3.0f}},
                    true,
                    140.0,
                    0.0,
                    3 * 44100,
                    {}});
    list.push_back({"pulse key",
                    {{"keykind", 1.0f}, {"keylevel", -3.0f}, {"pattern", 1.0f}, {"decay", 180.0f}},
                    true,
                    150.0,
                    0.0,
                    3 * 44100,
                    {}});
    return list;
}

// Worked out from the frame itself, so no rounding error builds up from block to block: at 120 BPM
// and start 0, frame 22050 gives 1.0.
inline double ppqAt(const Scenario& scenario, int64_t frame) {
    return scenario.startPpq + static_cast<double>(frame) * scenario.tempo / (60.0 * kRate);
}

// The first frame where two renders differ, or -1.
inline int64_t firstDifference(const Channels& a, const Channels& b, int& channel) {
    // The loop counter is the caller's variable: it names the differing channel on return, or is 4
    // when nothing differs. Both renders need at least four channels.
    for (channel = 0; channel < 4; ++channel) {
        // Unequal lengths count as a difference at frame 0, even if the shared frames match.
        if (a[channel].size() != b[channel].size()) return 0;
        // One comparison of the whole channel; frame by frame only to find where.
        if (a[channel].empty() ||
            std::memcmp(a[channel].data(), b[channel].data(), a[channel].size() * sizeof(float)) == 0)
            continue;
        for (size_t i = 0; i < a[channel].size(); ++i) {
            if (std::memcmp(&a[channel][i], &b[channel][i], sizeof(float)) != 0) return static_cast<int64_t>(i);
        }
    }
    return -1;
}

}  // namespace scenarios

// The run callback as an LV2 host drives it: the activation reset waits for
// the first run's ports, run(0) only reports the latency, positions hold from
// their own frame, and the transport runs on between positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LilvHost.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int64_t kLatency = 64;

using lv2host::MidiEvent;
using lv2host::Position;

// Start frames of the pulses on the key pair: each rises from 0 one sample
// after the 64-sample delay.
std::vector<int64_t> pulses(const std::vector<float>& key) {
    std::vector<int64_t> found;
    for (size_t n = 1; n < key.size(); ++n) {
        if (key[n] > 0.0f && key[n - 1] == 0.0f) found.push_back(static_cast<int64_t>(n) - kLatency - 1);
    }
    return found;
}

void usePulseKey(lv2host::Plugin& plugin) {
    plugin.control("keykind") = 1.0f;
    plugin.control("keylevel") = 0.0f;
}

Position playingAt(double beat, float beatsPerMinute = 120.0f, int32_t beatUnit = 4, float speed = 1.0f) {
    Position position;
    position.speed = speed;
    position.beatsPerMinute = beatsPerMinute;
    position.beatUnit = beatUnit;
    position.beat = beat;
    return position;
}

// Runs of a fixed length, the key pair's left channel kept whole.
std::vector<float> keyOver(lv2host::Plugin& plugin, int runs, uint32_t frames, std::vector<Position> first = {}) {
    std::vector<float> key;
    for (int r = 0; r < runs; ++r) {
        plugin.run(frames, {}, r == 0 ? first : std::vector<Position>{});
        key.insert(key.end(), plugin.outputs()[2].begin(), plugin.outputs()[2].end());
    }
    return key;
}

bool silent(const lv2host::Plugin& plugin) {
    for (const auto& channel : plugin.outputs()) {
        if (std::any_of(channel.begin(), channel.end(), [](float s) { return s != 0.0f; })) return false;
    }
    return true;
}

TEST(Lv2Run, ATriggerPortThatStartsOnPlaysNoHit) {
    lv2host::Plugin plugin(kRate);
    plugin.control("audition") = 1.0f;
    plugin.control("clock") = 0.0f;
    plugin.control("ghost") = 0.0f;
    plugin.activate();
    for (int r = 0; r < 8; ++r) {
        plugin.run(512);
        EXPECT_TRUE(silent(plugin)) << "run " << r;
    }
    plugin.control("audition") = 0.0f;
    plugin.run(512);
    EXPECT_FALSE(silent(plugin));
}

// The host keeps the control ports in one array (as this host does), or
// moves the Trigger port out of it before or after the first run: switching
// Trigger off plays a hit wherever its port lies.
TEST(Lv2Run, AChangedPortIsTakenWhereverTheHostKeepsIt) {
    enum Place { kInTheArray, kElsewhereFromTheStart, kElsewhereAfterARun };
    for (const Place place : {kInTheArray, kElsewhereFromTheStart, kElsewhereAfterARun}) {
        lv2host::Plugin plugin(kRate);
        float elsewhere = 1.0f;
        const uint32_t triggerPort = plugin.controlPort(15);
        ASSERT_EQ(&plugin.control(15), &plugin.control("audition"));
        plugin.control("audition") = 1.0f;
        plugin.control("clock") = 0.0f;
        plugin.control("ghost") = 0.0f;
        if (place == kElsewhereFromTheStart) lilv_instance_connect_port(plugin.instance(), triggerPort, &elsewhere);
        plugin.activate();
        plugin.run(512);
        if (place == kElsewhereAfterARun) lilv_instance_connect_port(plugin.instance(), triggerPort, &elsewhere);
        plugin.run(512);
        EXPECT_TRUE(silent(plugin)) << place;
        (place == kInTheArray ? plugin.control("audition") : elsewhere) = 0.0f;
        plugin.run(512);
        EXPECT_FALSE(silent(plugin)) << place;
    }
}

TEST(Lv2Run, ARunOfNoFramesReportsTheLatencyAndWritesNoAudio) {
    lv2host::Plugin plugin(kRate);
    plugin.minimumBuffer = 16;
    plugin.activate();
    plugin.run(0);
    EXPECT_EQ(plugin.latency(), 64.0f);
    for (const auto& channel : plugin.outputs()) {
        EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float s) { return s == 1.0f; }));
    }
    plugin.run(16);
    EXPECT_TRUE(silent(plugin));
}

// In the run that activates, or in a later one after a run without them.
TEST(Lv2Run, APositionHoldsFromItsOwnFrame) {
    for (const bool firstRun : {true, false}) {
        lv2host::Plugin plugin(kRate);
        usePulseKey(plugin);
        plugin.activate();
        if (!firstRun) plugin.run(1024);
        // Between two steps at the start; back on the first step at frame 300.
        Position restart = playingAt(0.0);
        restart.frame = 300;
        plugin.run(1024, {}, {playingAt(0.3), restart});
        EXPECT_EQ(pulses(plugin.outputs()[2]), std::vector<int64_t>{300}) << firstRun;
    }
}

TEST(Lv2Run, ANoteBeforeAnEarlierPositionIsPlayedNotDropped) {
    lv2host::Plugin plugin(kRate);
    usePulseKey(plugin);
    plugin.control("clock") = 0.0f;
    plugin.activate();
    plugin.unordered = true;
    Position stop;
    stop.frame = 100;
    stop.speed = 0.0f;
    plugin.run(512, {{500, {0x90, 36, 127}}}, {stop});
    // It falls to the last frame of the part before the position.
    EXPECT_EQ(pulses(plugin.outputs()[2]), std::vector<int64_t>{99});
}

TEST(Lv2Run, TheTransportRunsOnBetweenPositions) {
    const struct {
        float beatsPerMinute;
        int32_t beatUnit;
        float speed;
        std::vector<int64_t> hits;
    } cases[] = {
        {120.0f, 4, 1.0f, {0, 22050, 44100, 66150}},
        {240.0f, 8, 1.0f, {0, 22050, 44100, 66150}},  // eighths at 240 are quarters at 120
        {120.0f, 4, 0.5f, {0, 44100}},
        {120.0f, 4, 0.0f, {}},
    };
    for (const auto& c : cases) {
        lv2host::Plugin plugin(kRate);
        usePulseKey(plugin);
        plugin.activate();
        const std::vector<float> key =
            keyOver(plugin, 176, 500, {playingAt(0.0, c.beatsPerMinute, c.beatUnit, c.speed)});
        EXPECT_EQ(pulses(key), c.hits) << c.beatsPerMinute << " BPM in 1/" << c.beatUnit << " at speed " << c.speed;
    }
}

TEST(Lv2Run, ASecondActivationForgetsThePast) {
    lv2host::Plugin plugin(kRate);
    plugin.control("clock") = 0.0f;
    plugin.control("ghost") = 0.0f;
    plugin.activate();
    plugin.run(512, {{0, {0x90, 36, 127}}});
    plugin.run(512);
    ASSERT_FALSE(silent(plugin));
    plugin.deactivate();
    plugin.activate();
    plugin.run(512);
    EXPECT_TRUE(silent(plugin));
}

}  // namespace

// Host threads saving the LV2 state while the audio thread runs, as the
// state interface allows: every saved state is one that some run held, never
// a mix of two runs' control values. 1, 4 and 16 saving threads, each for a
// bounded time (TUNDRIX_STRESS_SECONDS, 0.5 s by default; the
// thread-sanitizer run of tools/stress gives it longer).

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "LilvHost.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 64;

double stressSeconds() {
    const char* text = std::getenv("TUNDRIX_STRESS_SECONDS");
    return text != nullptr ? std::atof(text) : 0.5;
}

// Two sets of control values, every control at the bottom of its range in
// one and at the top in the other, so that a state taken from a mix of the
// two shows it in every control.
struct TwoStates {
    std::vector<float> low;
    std::vector<float> high;
};

TwoStates rangeEnds(lv2host::Plugin& plugin) {
    const LilvPlugin* described = lv2host::World::shared().plugin();
    const uint32_t ports = lilv_plugin_get_num_ports(described);
    std::vector<float> minimum(ports), maximum(ports);
    lilv_plugin_get_port_ranges_float(described, minimum.data(), maximum.data(), nullptr);
    TwoStates ends;
    for (uint32_t k = 0; k < plugin.numControls(); ++k) {
        ends.low.push_back(minimum[plugin.controlPort(k)]);
        ends.high.push_back(maximum[plugin.controlPort(k)]);
    }
    return ends;
}

void setControls(lv2host::Plugin& plugin, const std::vector<float>& values) {
    for (uint32_t k = 0; k < plugin.numControls(); ++k) plugin.control(k) = values[k];
}

// The state a run with these control values leaves, from an instance of its own.
std::vector<uint8_t> stateAfterARun(const std::vector<float>& values) {
    lv2host::Plugin plugin(kRate);
    setControls(plugin, values);
    plugin.activate();
    plugin.run(kFrames);
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    EXPECT_EQ(plugin.saveChunk(bytes, type), LV2_STATE_SUCCESS);
    return bytes;
}

struct Saved {
    const std::vector<uint8_t>* low;
    const std::vector<uint8_t>* high;
    LV2_URID key;
    int64_t saves = 0;
    int64_t mixed = 0;
};

LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) {
    Saved& saved = *static_cast<Saved*>(handle);
    if (key != saved.key) return LV2_STATE_ERR_NO_PROPERTY;
    const auto* bytes = static_cast<const uint8_t*>(value);
    const std::vector<uint8_t> state(bytes, bytes + size);
    ++saved.saves;
    if (state != *saved.low && state != *saved.high) ++saved.mixed;
    return LV2_STATE_SUCCESS;
}

class Lv2ConcurrentSave : public ::testing::TestWithParam<int> {};

TEST_P(Lv2ConcurrentSave, EverySavedStateIsOneThatSomeRunHeld) {
    lv2host::Plugin plugin(kRate);
    const TwoStates ends = rangeEnds(plugin);
    const std::vector<uint8_t> low = stateAfterARun(ends.low);
    const std::vector<uint8_t> high = stateAfterARun(ends.high);
    ASSERT_NE(low, high);

    // The audio thread's ports: outputs and an empty sequence.
    std::vector<std::vector<float>> outputs(4, std::vector<float>(kFrames));
    const LilvPlugin* described = lv2host::World::shared().plugin();
    LilvNode* audio = lilv_new_uri(lv2host::World::shared().world(), LV2_CORE__AudioPort);
    size_t channel = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(described); ++i) {
        if (!lilv_port_is_a(described, lilv_plugin_get_port_by_index(described, i), audio)) continue;
        ASSERT_LT(channel, outputs.size());
        lilv_instance_connect_port(plugin.instance(), i, outputs[channel++].data());
    }
    lilv_node_free(audio);
    LV2_Atom_Sequence sequence = {
        {sizeof(LV2_Atom_Sequence_Body), lv2host::World::shared().urids().map(LV2_ATOM__Sequence)}, {0, 0}};
    lilv_instance_connect_port(plugin.instance(), plugin.eventPort, &sequence);
    setControls(plugin, ends.low);
    plugin.activate();
    lilv_instance_run(plugin.instance(), kFrames);

    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(plugin.instance(), LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    const LV2_URID key = lv2host::World::shared().urids().map(TUNDRIX_LV2_URI "#state");

    std::atomic<bool> stop{false};
    std::atomic<int64_t> runs{0};
    std::thread audioThread([&] {
        // The host writes the control ports on its audio thread, between runs.
        for (int64_t run = 0; !stop.load(std::memory_order_relaxed); ++run) {
            setControls(plugin, run % 2 == 0 ? ends.high : ends.low);
            lilv_instance_run(plugin.instance(), kFrames);
            runs.store(run + 1, std::memory_order_relaxed);
        }
    });
    // However slow the machine, the run holds enough runs and saves to mean something.
    constexpr int64_t kLeastCount = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    std::vector<Saved> saved(static_cast<size_t>(GetParam()), Saved{&low, &high, key});
    std::vector<std::thread> savers;
    std::atomic<int> failed{0};
    for (Saved& mine : saved) {
        savers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < deadline || runs.load() < kLeastCount ||
                   mine.saves < kLeastCount / GetParam()) {
                if (state->save(lilv_instance_get_handle(plugin.instance()), &store, &mine, 0, nullptr) !=
                    LV2_STATE_SUCCESS)
                    ++failed;
            }
        });
    }
    for (std::thread& saver : savers) saver.join();
    stop = true;
    audioThread.join();
    int64_t saves = 0, mixed = 0;
    for (const Saved& mine : saved) {
        saves += mine.saves;
        mixed += mine.mixed;
    }
    std::printf("%d saving threads: %lld mixed of %lld saves beside %lld runs\n", GetParam(),
                static_cast<long long>(mixed), static_cast<long long>(saves), static_cast<long long>(runs.load()));
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(mixed, 0) << "of " << saves << " states saved beside " << runs.load() << " runs";
}

INSTANTIATE_TEST_SUITE_P(SavingThreads, Lv2ConcurrentSave, ::testing::Values(1, 4, 16));

}  // namespace

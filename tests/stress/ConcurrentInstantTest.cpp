// Host threads saving while the audio thread switches every automatable
// parameter between two sounds at once: a VST 2.4 host through setParameter
// between blocks, a VST 3 host through changes at offset 0, a CLAP host
// through values at frame 0. Every state saved is one sound whole, never
// some values of each. 1, 4 and 16 saving threads (CLAP saves on its one
// main thread), each for a bounded time (TUNDRIX_STRESS_SECONDS, 0.5 s by
// default; the thread-sanitizer run of tools/stress gives it longer).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tools/host/ClapHost.h"
#include "tools/host/ModuleHost.h"
#include "tools/host/Vst3Instance.h"
#include "tools/host/Vst3Module.h"

namespace {

constexpr int32_t kNumParams = tundrix::kNumParams;
constexpr int32_t kMaxBlock = 256;
constexpr float kSoundA = 0.25f;
constexpr float kSoundB = 0.75f;
constexpr int64_t kLeastCount = 200;

double stressSeconds() {
    const char* text = std::getenv("TUNDRIX_STRESS_SECONDS");
    return text != nullptr ? std::atof(text) : 0.5;
}

bool automatable(int32_t index) {
    return index != tundrix::kAudition;
}

// Two states that differ in every automatable parameter.
struct Sounds {
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
};

struct Tally {
    int64_t saves = 0;
    int64_t torn = 0;
    int64_t blocks = 0;
    std::string describe() const {
        std::ostringstream text;
        text << torn << " torn of " << saves << " saves beside " << blocks << " blocks";
        return text.str();
    }
};

// Runs audioBlock(n, sound) on one thread, sound switching each block, while
// `threads` threads call save and compare what it gives with the two sounds.
Tally saveBeside(int threads, const Sounds& sounds, const std::function<void(int32_t, bool)>& audioBlock,
                 const std::function<std::vector<uint8_t>()>& save) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0}, saves{0}, torn{0};
    std::thread audio([&] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> frames(1, kMaxBlock);
        for (int64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            audioBlock(frames(random), n % 2 == 1);
            blocks.store(n + 1, std::memory_order_relaxed);
        }
    });
    // Saving starts once the first block has set one of the sounds.
    while (blocks.load() == 0) std::this_thread::yield();
    // However slow the machine, the run holds enough blocks and saves to
    // mean something.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    const auto running = [&] {
        return std::chrono::steady_clock::now() < deadline || blocks.load() < kLeastCount || saves.load() < kLeastCount;
    };
    std::vector<std::thread> savers;
    for (int t = 0; t < threads; ++t) {
        savers.emplace_back([&] {
            while (running()) {
                const std::vector<uint8_t> state = save();
                ++saves;
                if (state != sounds.a && state != sounds.b) ++torn;
            }
        });
    }
    for (std::thread& saver : savers) saver.join();
    stop = true;
    audio.join();
    const Tally tally{saves.load(), torn.load(), blocks.load()};
    std::printf("%d saving threads: %s\n", threads, tally.describe().c_str());
    return tally;
}

class ConcurrentInstant : public ::testing::TestWithParam<int> {};

intptr_t quietHost(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == mpc::audioMasterVersion ? 2400 : 0;
}

TEST_P(ConcurrentInstant, Vst2ChunkHoldsOneSoundWhileAutomationSetsValuesBetweenBlocks) {
    const auto chunkOf = [](float value) {
        host::Instance instance(&quietHost);
        for (int32_t i = 0; i < kNumParams; ++i)
            if (automatable(i)) instance.setParameter(i, value);
        return instance.getChunk(false);
    };
    const Sounds sounds{chunkOf(kSoundA), chunkOf(kSoundB)};
    ASSERT_NE(sounds.a, sounds.b);

    host::Instance instance(&quietHost);
    instance.start(48000.0f, kMaxBlock);
    const Tally tally = saveBeside(
        GetParam(), sounds,
        [&](int32_t frames, bool b) {
            for (int32_t i = 0; i < kNumParams; ++i)
                if (automatable(i)) instance.setParameter(i, b ? kSoundB : kSoundA);
            instance.processBlock(frames);
        },
        [&] { return instance.getChunk(false); });
    EXPECT_EQ(tally.torn, 0) << tally.describe();
}

const host::vst3::Vst3Module& bundle() {
    static host::vst3::Vst3Module module(TUNDRIX_VST3_BUNDLE);
    return module;
}

TEST_P(ConcurrentInstant, Vst3StateHoldsOneSoundWhileChangesArriveAtOffsetZero) {
    const auto stateOf = [](float value) {
        host::vst3::Vst3Instance instance(bundle());
        instance.start(48000.0, kMaxBlock);
        for (int32_t i = 0; i < kNumParams; ++i)
            if (automatable(i)) instance.setParameter(static_cast<host::vst3::ParamID>(i), value);
        instance.processBlock(0);
        return instance.getState();
    };
    const Sounds sounds{stateOf(kSoundA), stateOf(kSoundB)};
    ASSERT_NE(sounds.a, sounds.b);

    host::vst3::Vst3Instance instance(bundle());
    instance.start(48000.0, kMaxBlock);
    const Tally tally = saveBeside(
        GetParam(), sounds,
        [&](int32_t frames, bool b) {
            for (int32_t i = 0; i < kNumParams; ++i)
                if (automatable(i)) instance.changes.add(static_cast<host::vst3::ParamID>(i), 0, b ? kSoundB : kSoundA);
            instance.processBlock(frames);
        },
        [&] { return instance.getState(); });
    EXPECT_EQ(tally.torn, 0) << tally.describe();
}

INSTANTIATE_TEST_SUITE_P(SavingThreads, ConcurrentInstant, ::testing::Values(1, 4, 16));

const host::clap::ClapModule& clapFile() {
    static host::clap::ClapModule module(TUNDRIX_CLAP_PATH);
    return module;
}

TEST(ConcurrentInstantClap, StateHoldsOneSoundWhileValuesArriveAtFrameZero) {
    // Each automatable parameter at the bottom of its range in one sound and
    // at the top in the other; values are plain in this format.
    std::vector<uint32_t> ids;
    std::vector<double> bottom, top;
    {
        host::clap::ClapInstance probe(clapFile());
        for (uint32_t i = 0; i < probe.paramCount(); ++i) {
            const host::clapabi::clap_param_info_t info = probe.paramInfo(i);
            if ((info.flags & host::clapabi::CLAP_PARAM_IS_AUTOMATABLE) == 0) continue;
            ids.push_back(info.id);
            bottom.push_back(info.min_value);
            top.push_back(info.max_value);
        }
    }
    ASSERT_EQ(ids.size(), 31u);
    const auto stateOf = [&](const std::vector<double>& values) {
        host::clap::ClapInstance instance(clapFile());
        for (size_t k = 0; k < ids.size(); ++k) instance.events.addParam(0, ids[k], values[k]);
        instance.flush();
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(instance.saveState(bytes));
        return bytes;
    };
    const Sounds sounds{stateOf(bottom), stateOf(top)};
    ASSERT_NE(sounds.a, sounds.b);

    host::clap::ClapInstance instance(clapFile());
    ASSERT_TRUE(instance.start(48000.0, kMaxBlock));
    const Tally tally = saveBeside(
        1, sounds,
        [&](int32_t frames, bool b) {
            for (size_t k = 0; k < ids.size(); ++k) instance.events.addParam(0, ids[k], b ? top[k] : bottom[k]);
            instance.processBlock(static_cast<uint32_t>(frames));
        },
        [&] {
            // The saving thread is the host's main thread.
            instance.mainThread = std::this_thread::get_id();
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(instance.saveState(bytes));
            return bytes;
        });
    // This thread ends the instance, as its main thread again.
    instance.mainThread = std::this_thread::get_id();
    EXPECT_EQ(tally.torn, 0) << tally.describe();
}

}  // namespace

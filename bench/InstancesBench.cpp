// What a user with many instances feels: 16 instances at block 64 on one
// core, one block each in turn as a host runs them, against one instance
// rendering the same 16 blocks alone, timed side by side in one run. The
// counter "in_ones" is what the 16 instances cost in units of one instance
// (16 where nothing is lost to switching between them; goal: at most 16.5).

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/EntryPoint.h"
#include "vst/abi/VstRecords.h"

namespace {

constexpr int kInstances = 16;
constexpr int32_t kBlock = 64;
constexpr int kBlocksPerHit = 64;  // four hits again every 4096 frames, so that four voices keep sounding

// One instance through its VST 2.4 records, with its own outputs.
struct Voiced {
    Voiced() {
        effect = mpc::createEffect(&host::ScriptedHost::callback, &mpc::createPlugin);
        mpc::Plugin& plugin = *mpc::pluginOf(effect);
        plugin.setParameterPlain(tundrix::kGhost, 0.0f);
        plugin.setParameterPlain(tundrix::kDecay, 200.0f);
        effect->dispatcher(effect, mpc::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effect, mpc::effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effect, mpc::effMainsChanged, 0, 1, nullptr, 0.0f);
        for (int c = 0; c < 4; ++c) {
            channels[c].assign(kBlock, 0.0f);
            outputs[c] = channels[c].data();
        }
    }
    ~Voiced() { effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f); }
    void block(mpc::VstEvents* hits) {
        if (blocks++ % kBlocksPerHit == 0) effect->dispatcher(effect, mpc::effProcessEvents, 0, 0, hits, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, kBlock);
        benchmark::DoNotOptimize(outputs[0][kBlock - 1]);
    }
    mpc::EffectRecord* effect = nullptr;
    std::vector<float> channels[4];
    float* outputs[4] = {};
    int64_t blocks = 0;
};

// This thread's processor time, which other work on a busy machine does not
// add to.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = duration;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
};

void sixteenInstancesAtBlock64(benchmark::State& state) {
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    scripted.setTransport(false, 120.0, 0.0, 0.0, 44100.0);
    host::EventList hits;
    for (int k = 0; k < 4; ++k) hits.addMidi(16 * k, 0x90, 36, 100);
    Voiced alone;
    std::vector<std::unique_ptr<Voiced>> many;
    for (int k = 0; k < kInstances; ++k) many.push_back(std::make_unique<Voiced>());

    Clock::duration oneTime{};
    Clock::duration manyTime{};
    const auto runAlone = [&] {
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < kInstances; ++k) alone.block(hits.list());
        oneTime += Clock::now() - start;
    };
    const auto runMany = [&] {
        const Clock::time_point start = Clock::now();
        for (auto& instance : many) instance->block(hits.list());
        manyTime += Clock::now() - start;
    };
    // Each first in turn, so that neither always finds the other's data in the caches.
    bool aloneFirst = true;
    for (auto _ : state) {
        const Clock::duration before = oneTime + manyTime;
        if (aloneFirst) {
            runAlone();
            runMany();
        } else {
            runMany();
            runAlone();
        }
        aloneFirst = !aloneFirst;
        state.SetIterationTime(std::chrono::duration<double>(oneTime + manyTime - before).count());
    }
    state.counters["in_ones"] =
        kInstances * std::chrono::duration<double>(manyTime).count() / std::chrono::duration<double>(oneTime).count();
    state.counters["us_per_block_one"] = std::chrono::duration<double, std::micro>(oneTime).count() /
                                         (static_cast<double>(state.iterations()) * kInstances);
    state.counters["us_per_block_16"] = std::chrono::duration<double, std::micro>(manyTime).count() /
                                        (static_cast<double>(state.iterations()) * kInstances);
}

}  // namespace

BENCHMARK(sixteenInstancesAtBlock64)->UseManualTime()->MinTime(2.0);

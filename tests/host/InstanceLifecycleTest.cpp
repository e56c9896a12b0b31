// Many instances in one process: opened, driven and closed without leaving
// anything behind, and no instance hears another.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

VstMidiEvent noteOn(int32_t frame, int key, int velocity) {
    return host::midiEvent(frame, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// 100 instances at a time, ten times over; under AddressSanitizer its leak
// check at exit sees the same instances. The allocator's own caches let the
// heap drift by a few blocks, whatever the instances hold; a leak grows with
// the 900 instances after the first round. The margin is an eighth of what
// one open instance holds, which stays well below the smallest block left
// behind by each of them.
TEST(InstanceLifecycle, AThousandInstancesDrivenAndClosedLeaveTheHeapAsItWas) {
    constexpr int kRounds = 10;
    constexpr int kPerRound = 100;
    constexpr size_t kSmallestBlock = 32;
    ScriptedHost host;
    host.recordsRequests = false;
    size_t settled = 0;
    size_t perInstance = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Instance>> open;
        const size_t before = heapInUse();
        for (int n = 0; n < kPerRound; ++n) {
            open.push_back(std::make_unique<Instance>());
            Instance& instance = *open.back();
            ASSERT_NE(instance.effect, nullptr);
            instance.start(48000.0f, 256);
            instance.setParameter(tundrix::kGhost, 0.0f);
            instance.sendMidi({noteOn(n % 256, 36, 100)});
            for (int b = 0; b < 4; ++b) instance.processBlock(256);
        }
        if (round == 0) perInstance = (heapInUse() - before) / kPerRound;
        open.clear();
        if (round == 0) settled = heapInUse();
    }
    const size_t margin = perInstance / 8;
    const size_t leakOfOneBlockEach = kSmallestBlock * (kRounds - 1) * kPerRound;
    ASSERT_LT(margin, leakOfOneBlockEach)
        << "an instance of " << perInstance << " bytes makes the margin hide a leak of one block per instance";
    EXPECT_LE(heapInUse(), settled + margin)
        << "the heap grew by " << heapInUse() - settled << " bytes over " << (kRounds - 1) * kPerRound
        << " instances; one instance holds " << perInstance;
}

// A runs with other parameters and its own notes between B's blocks; B must
// sound bit for bit as an instance that ran alone.
TEST(InstanceLifecycle, TwoInstancesShareNoState) {
    ScriptedHost host;
    host.recordsRequests = false;
    host.setTransport(true, 120.0, 0.0, 0.0, 48000.0);
    auto play = [](Instance& instance, int block) {
        if (block % 5 == 0) instance.sendMidi({noteOn(block % 64, 36, 90)});
        instance.processBlock(128);
    };
    Instance alone;
    alone.start(48000.0f, 128);
    alone.setParameter(tundrix::kGhost, 0.0f);
    std::vector<std::vector<float>> heardAlone;
    for (int block = 0; block < 200; ++block) {
        play(alone, block);
        for (const auto& channel : alone.outputs) heardAlone.push_back(channel);
    }

    Instance a, b;
    a.start(44100.0f, 512);
    for (int32_t p = 0; p < tundrix::kNumParams; ++p) a.setParameter(p, 0.37f + 0.011f * static_cast<float>(p));
    b.start(48000.0f, 128);
    b.setParameter(tundrix::kGhost, 0.0f);
    std::vector<std::vector<float>> heardBeside;
    for (int block = 0; block < 200; ++block) {
        a.sendMidi({noteOn(3, 40 + block % 12, 127)});
        a.processBlock(512);
        play(b, block);
        for (const auto& channel : b.outputs) heardBeside.push_back(channel);
    }
    EXPECT_TRUE(heardBeside == heardAlone) << "an instance's output changed with another instance beside it";
    EXPECT_NE(a.getChunk(false), b.getChunk(false));
}

}  // namespace

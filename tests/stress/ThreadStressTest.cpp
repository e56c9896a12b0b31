// An audio thread that processes without pause while two host threads work
// every host-thread request on the same instance, for a bounded time
// (TUNDRIX_STRESS_SECONDS, 2 s by default; the thread-sanitizer run in CI
// gives it 20). Built with ThreadSanitizer it must stay free of reports.
//
// State mixes by design: a chunk restore or a bulk write racing setParameter
// leaves each parameter with one whole value from one of them, value by
// value. Nothing here asks for more than that; the chunks saved meanwhile
// must still be whole, consistent snapshots that restore exactly.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;

constexpr int32_t kNumParams = tundrix::kNumParams;
constexpr int32_t kMaxBlock = 512;
constexpr double kRate = 48000.0;

// Written by the audio thread before each block, read by the plug-in on that
// thread while it processes.
VstTimeInfo audioTime = {};

intptr_t stressHost(EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(&audioTime);
    return 0;
}

double stressSeconds() {
    const char* text = std::getenv("TUNDRIX_STRESS_SECONDS");
    return text != nullptr ? std::atof(text) : 2.0;
}

TEST(ThreadStress, AudioAndTwoHostThreadsOnOneInstance) {
    Instance instance(&stressHost);
    ASSERT_NE(instance.effect, nullptr);
    instance.start(static_cast<float>(kRate), kMaxBlock);
    instance.setParameter(tundrix::kGhost, 0.0f);
    const std::vector<uint8_t> earlier = instance.getChunk(false);
    ASSERT_FALSE(earlier.empty());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    std::atomic<bool> stop{false};
    std::atomic<int64_t> nonFinite{0}, blocks{0};

    std::thread audio([&] {
        std::mt19937 random(1);
        std::uniform_int_distribution<int32_t> frames(64, kMaxBlock);
        double position = 0.0;
        while (!stop.load(std::memory_order_relaxed)) {
            const int32_t n = frames(random);
            audioTime = {};
            audioTime.samplePos = position;
            audioTime.sampleRate = kRate;
            audioTime.tempo = 128.0;
            audioTime.ppqPos = position / kRate * 128.0 / 60.0;
            audioTime.timeSigNumerator = 4;
            audioTime.timeSigDenominator = 4;
            audioTime.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
            std::vector<VstMidiEvent> events;
            if (random() % 4 == 0) {
                events.push_back(host::midiEvent(static_cast<int32_t>(random() % static_cast<uint32_t>(n)), 0x90,
                                                 static_cast<uint8_t>(36 + random() % 24),
                                                 static_cast<uint8_t>(1 + random() % 127)));
            }
            instance.sendMidi(events);
            instance.processBlock(n);
            for (const auto& channel : instance.outputs)
                for (float sample : channel)
                    if (!std::isfinite(sample)) ++nonFinite;
            position += n;
            ++blocks;
        }
    });

    std::mutex savedLock;
    std::vector<std::vector<uint8_t>> saved;
    auto hostThread = [&](uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        char text[64];
        std::vector<float> plain(kNumParams);
        int step = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const int32_t index = static_cast<int32_t>(random() % kNumParams);
            switch (step++ % 8) {
                case 0:
                    instance.setParameter(index, unit(random));
                    instance.getParameter(index);
                    break;
                case 1:
                    // The display text typed back in, as a host's text field does.
                    std::memset(text, 0, sizeof text);
                    instance.call(effGetParamDisplay, index, 0, text);
                    instance.call(effString2Parameter, index, 0, text);
                    break;
                case 2: {
                    std::vector<uint8_t> copy = instance.getChunk(false);
                    const std::lock_guard<std::mutex> hold(savedLock);
                    if (saved.size() < 64) saved.push_back(std::move(copy));
                    break;
                }
                case 3: {
                    std::vector<uint8_t> chunk = earlier;
                    instance.call(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
                    break;
                }
                case 4:
                    instance.call(effSetProgram, 0, 0);
                    break;
                case 5: {
                    const char* descriptor = nullptr;
                    instance.call(effVendorSpecific, kSdkToolsRequest, kDescribe, &descriptor);
                    break;
                }
                case 6:
                    instance.call(effVendorSpecific, kSdkToolsRequest, kGetPlainValues, plain.data());
                    break;
                case 7: {
                    std::vector<uint8_t> input(sizeof(int32_t) + sizeof(float) * kNumParams);
                    const int32_t count = kNumParams;
                    std::memcpy(input.data(), &count, sizeof count);
                    std::memcpy(input.data() + sizeof count, plain.data(), sizeof(float) * kNumParams);
                    instance.call(effVendorSpecific, kSdkToolsRequest, kSetPlainValues, input.data());
                    break;
                }
            }
        }
    };
    std::thread first(hostThread, 2u), second(hostThread, 3u);
    first.join();
    second.join();
    stop = true;
    audio.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    ASSERT_FALSE(saved.empty());
    for (size_t k = 0; k < saved.size(); ++k) {
        Instance fresh(&stressHost);
        std::vector<uint8_t> chunk = saved[k];
        ASSERT_EQ(fresh.call(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1) << k;
        EXPECT_EQ(fresh.getChunk(false), saved[k]) << k;
    }
}

}  // namespace

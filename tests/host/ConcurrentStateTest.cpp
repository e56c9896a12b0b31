// Host threads asking for the state at once, as a GUI thread saving a session
// does while an autosave or undo thread snapshots the same plug-ins.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;

// Answers the version question and nothing else; safe from any thread.
intptr_t quietHost(EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::vector<uint8_t> bytesAt(const void* address, intptr_t size) {
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

TEST(ConcurrentState, WhatOneThreadWasHandedSurvivesTheOthersRequests) {
    constexpr int kInstances = 40;
    constexpr int kThreads = 16;
    constexpr int kRounds = 100;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::vector<uint8_t>> saved;
    for (int n = 0; n < kInstances; ++n) {
        instances.push_back(std::make_unique<Instance>(&quietHost));
        for (int32_t p = 0; p < tundrix::kNumParams; ++p)
            instances.back()->setParameter(p, std::fmod(0.013f * static_cast<float>(n) + 0.031f * p, 1.0f));
        saved.push_back(instances.back()->getChunk(false));
        ASSERT_EQ(saved.back().size(), saved.front().size()) << "every instance's chunk has one layout";
    }
    const std::string descriptor = instances[0]->descriptorText();
    ASSERT_FALSE(descriptor.empty());

    // Each thread reads what it was handed twice, with the other threads'
    // requests in between: both reads must be the instance's chunk whole.
    std::atomic<int> torn{0};
    const intptr_t chunkSize = static_cast<intptr_t>(saved.front().size());
    auto requester = [&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int n = 0; n < kInstances; ++n) {
                Instance& instance = *instances[static_cast<size_t>(n)];
                void* address = nullptr;
                const intptr_t size = instance.call(effGetChunk, 0, 0, &address);
                if (size != chunkSize || bytesAt(address, size) != saved[static_cast<size_t>(n)]) ++torn;
                const char* text = nullptr;
                const intptr_t length = instance.call(effVendorSpecific, kSdkToolsRequest, kDescribe, &text);
                std::this_thread::yield();
                if (size == chunkSize && bytesAt(address, size) != saved[static_cast<size_t>(n)]) ++torn;
                if (length <= 0 || std::string(text, static_cast<size_t>(length)) != descriptor) ++torn;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(requester);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);

    // The saved copies restore: a fresh instance gives each back byte for byte.
    for (int n = 0; n < kInstances; n += 13) {
        Instance fresh(&quietHost);
        std::vector<uint8_t> chunk = saved[static_cast<size_t>(n)];
        ASSERT_EQ(fresh.call(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
        EXPECT_EQ(fresh.getChunk(false), saved[static_cast<size_t>(n)]) << n;
    }
}

// A host whose audio thread set values between blocks and then gave no
// further block, processing still on: saves from its other threads answer
// with those values once the automation has rested, and so do its own.
TEST(ConcurrentState, AutomationThatNoBlockFollowsStillSaves) {
    Instance expected(&quietHost);
    for (int32_t p = 0; p < tundrix::kNumParams; ++p) expected.setParameter(p, 0.75f);
    const std::vector<uint8_t> chunk = expected.getChunk(false);

    Instance instance(&quietHost);
    instance.start(48000.0f, 64);
    std::mutex lock;
    std::condition_variable changed;
    bool automated = false, saved = false;
    std::thread audio([&] {
        instance.processBlock(64);
        for (int32_t p = 0; p < tundrix::kNumParams; ++p) instance.setParameter(p, 0.75f);
        EXPECT_EQ(instance.getChunk(false), chunk) << "on the audio thread itself";
        std::unique_lock<std::mutex> hold(lock);
        automated = true;
        changed.notify_all();
        changed.wait(hold, [&] { return saved; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return automated; });
    }
    for (int n = 0; n < 2; ++n) std::thread([&] { EXPECT_EQ(instance.getChunk(false), chunk) << n; }).join();
    {
        const std::lock_guard<std::mutex> hold(lock);
        saved = true;
        changed.notify_all();
    }
    audio.join();
}

}  // namespace

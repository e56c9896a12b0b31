// A host that saves from ever-new threads: each thread's chunk and
// descriptor go once it has ended, so ten thousand of them, a hundred at a
// time, leave the instance holding no more than before.

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"

namespace {

// Threads that save at the same time and then end: a wave of them.
void saveOnNewThreads(mpc::Plugin& plugin, int count) {
    std::vector<std::thread> threads;
    for (int n = 0; n < count; ++n) {
        threads.emplace_back([&] {
            EXPECT_FALSE(plugin.getChunk().empty());
            const char* descriptor = nullptr;
            EXPECT_GT(plugin.sdkToolsRequest(mpc::kDescribe, &descriptor), 0);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(SavingThreadsMemory, TenThousandShortLivedSavingThreadsLeaveTheHeapAsItWas) {
    constexpr int kWave = 100;
#ifdef TUNDRIX_EMULATED
    // An emulator makes a thread slowly; a thousand show the same.
    constexpr int kThreads = 1000;
#else
    constexpr int kThreads = 10000;
#endif
    tundrix::TUNDRIX plugin;
    // What the instance keeps for any save and this thread's own buffers.
    plugin.getChunk();
    const char* descriptor = nullptr;
    plugin.sdkToolsRequest(mpc::kDescribe, &descriptor);
    const size_t alone = allocation::liveBytes();
    // One thread's buffers, kept until the next new thread asks.
    saveOnNewThreads(plugin, 1);
    const size_t held = allocation::liveBytes();
    const long long oneThread = static_cast<long long>(held) - static_cast<long long>(alone);
    for (int wave = 0; wave < kThreads / kWave; ++wave) saveOnNewThreads(plugin, kWave);
    saveOnNewThreads(plugin, 1);
    const long long grown = static_cast<long long>(allocation::liveBytes()) - static_cast<long long>(held);
    std::printf("%lld bytes more after %d saving threads (one thread's buffers: %lld)\n", grown, kThreads, oneThread);
    // A thread just joined may still be ending in the system, so its buffers
    // wait for a later new thread: a few threads' worth at most, never a wave's.
    EXPECT_GT(oneThread, 0);
    EXPECT_LT(grown, 4 * oneThread);
}

}  // namespace

// Buffers handed to host threads: one per thread however many threads ask,
// each valid until its own thread asks again, and gone once its thread has
// ended.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/PerThreadBuffer.h"

namespace {

using Buffers = mpc::PerThreadBuffer<std::string>;

// A thread that stays alive (a finished thread's id may be given to the next
// one) and runs what it is handed, one job at a time, while the caller waits.
class Worker {
public:
    Worker() : thread([this] { loop(); }) {}
    ~Worker() {
        run([this] { stopping = true; });
        thread.join();
    }
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> hold(lock);
        pending = std::move(job);
        changed.notify_all();
        changed.wait(hold, [this] { return !pending; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping) {
            changed.wait(hold, [this] { return static_cast<bool>(pending); });
            pending();
            pending = nullptr;
            changed.notify_all();
        }
    }
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool stopping = false;
    std::thread thread;
};

TEST(PerThreadBuffer, EachOfSixteenThreadsKeepsItsBufferUntilItAsksAgain) {
    constexpr size_t kThreads = 16;
    Buffers buffers;
    std::string& mine = buffers.forThisThread();
    mine = "main";

    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::string*> handed(kThreads, nullptr);
    for (size_t n = 0; n < kThreads; ++n) {
        workers.push_back(std::make_unique<Worker>());
        workers[n]->run([&, n] {
            handed[n] = &buffers.forThisThread();
            *handed[n] = "thread " + std::to_string(n);
        });
    }
    for (size_t n = 0; n < kThreads; ++n) {
        EXPECT_NE(handed[n], &mine) << n;
        for (size_t other = 0; other < n; ++other) EXPECT_NE(handed[n], handed[other]) << n << " and " << other;
    }

    // Asking again, in the opposite order, gives each thread its own buffer
    // back, untouched by everything the others did meanwhile.
    for (size_t n = kThreads; n-- > 0;) {
        std::string* again = nullptr;
        workers[n]->run([&] { again = &buffers.forThisThread(); });
        EXPECT_EQ(again, handed[n]) << n;
        EXPECT_EQ(*handed[n], "thread " + std::to_string(n));
    }
    EXPECT_EQ(&buffers.forThisThread(), &mine) << "the first thread gets its own buffer back";
    EXPECT_EQ(mine, "main");
}

// Sixteen threads, all alive at once, ask and end; the next thread new here
// finds their buffers gone, while the live ones keep theirs.
TEST(PerThreadBuffer, BuffersOfEndedThreadsGoWhenANewThreadAsks) {
    constexpr int kWave = 16;
    Buffers buffers;
    std::mutex hostLock;
    const auto ask = [&](const char* text) {
        const std::lock_guard<std::mutex> hold(hostLock);
        std::string& buffer = buffers.forThisThread();
        buffer = text;
        return &buffer;
    };
    std::string* mine = ask("main");
    Worker live;
    std::string* kept = nullptr;
    live.run([&] { kept = ask("alive"); });

    std::atomic<int> asked{0};
    std::vector<std::thread> wave;
    for (int n = 0; n < kWave; ++n) {
        wave.emplace_back([&] {
            ask("short-lived");
            ++asked;
            while (asked.load() < kWave) std::this_thread::yield();
        });
    }
    for (std::thread& thread : wave) thread.join();
    EXPECT_EQ(buffers.threadsHeld(), 2u + kWave);
    std::thread([&] { ask("new"); }).join();
    EXPECT_EQ(buffers.threadsHeld(), 3u) << "the two live threads and the one just ended";

    EXPECT_EQ(&buffers.forThisThread(), mine);
    EXPECT_EQ(*mine, "main");
    std::string* again = nullptr;
    live.run([&] { again = &buffers.forThisThread(); });
    EXPECT_EQ(again, kept);
    EXPECT_EQ(*kept, "alive");
}

}  // namespace

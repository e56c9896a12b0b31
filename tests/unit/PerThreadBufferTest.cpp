// Buffers handed to host threads: one per thread however many threads ask,
// each valid until its own thread asks again.

#include <gtest/gtest.h>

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

}  // namespace

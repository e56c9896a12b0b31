// Buffers handed to host threads: one per thread, the longest idle one reused
// when more threads ask than there are slots.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/PerThreadBuffer.h"

namespace {

using Buffers = mpc::PerThreadBuffer<std::string>;

// Threads that each take a buffer, write their name into it and stay alive
// (a finished thread's id may be given to the next one) until released.
class Takers {
public:
    explicit Takers(Buffers& buffers) : buffers(buffers), released(release.get_future().share()) {}
    ~Takers() {
        release.set_value();
        for (std::thread& thread : threads) thread.join();
    }
    std::string* take(const std::string& name) {
        std::promise<std::string*> taken;
        std::future<std::string*> result = taken.get_future();
        threads.emplace_back([this, name, &taken] {
            std::string& buffer = buffers.forThisThread();
            buffer = name;
            taken.set_value(&buffer);
            released.wait();
        });
        return result.get();
    }

private:
    Buffers& buffers;
    std::promise<void> release;
    std::shared_future<void> released;
    std::vector<std::thread> threads;
};

TEST(PerThreadBuffer, AThreadKeepsItsBufferUntilEveryOtherSlotIsNewer) {
    Buffers buffers;
    std::string& mine = buffers.forThisThread();
    mine = "main";
    Takers takers(buffers);
    std::vector<std::string*> others;
    for (size_t n = 1; n < Buffers::kSlots; ++n) others.push_back(takers.take("thread " + std::to_string(n)));
    for (std::string* other : others) EXPECT_NE(other, &mine);
    EXPECT_EQ(mine, "main");
    EXPECT_EQ(&buffers.forThisThread(), &mine) << "the same thread gets its own buffer back";

    // One thread more than there are slots: the oldest request (thread 1's) gives way.
    std::string* newcomer = takers.take("newcomer");
    EXPECT_EQ(newcomer, others[0]);
    EXPECT_EQ(mine, "main");
    for (size_t n = 1; n < others.size(); ++n) EXPECT_EQ(*others[n], "thread " + std::to_string(n + 1));
}

}  // namespace

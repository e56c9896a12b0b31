#pragma once
// Buffers handed out to host threads. Each requesting thread has its own,
// however many threads ask, so what one thread was handed stays valid and
// unchanged while other threads make further requests; only that thread's
// next request reuses it. The buffers of threads that have ended are
// released when a thread new to the owner asks, so a host that asks from
// ever-new threads holds buffers for its live threads and no more. Requests
// may allocate and make a system call or two (host threads only). The
// caller holds the plug-in's host lock around every request and every
// change of a buffer's contents.

#include <iterator>
#include <map>
#include <thread>

namespace mpc {

// The system's number of the calling thread, unique among live threads.
long threadNumber();
// Whether the thread of that number still runs in this process.
bool threadAlive(long number);

template <typename Buffer>
class PerThreadBuffer {
public:
    // A map's elements never move, so a buffer stays where it is while other
    // threads' buffers are added or released.
    Buffer& forThisThread() {
        const long number = threadNumber();
        auto found = buffers.find(std::this_thread::get_id());
        if (found != buffers.end() && found->second.thread == number) return found->second.buffer;
        // A thread new here, maybe under the name of one that has ended.
        for (auto held = buffers.begin(); held != buffers.end();) {
            held = held != found && !threadAlive(held->second.thread) ? buffers.erase(held) : std::next(held);
        }
        Held& mine = buffers[std::this_thread::get_id()];
        mine.thread = number;
        return mine.buffer;
    }

    // How many threads hold a buffer now.
    size_t threadsHeld() const { return buffers.size(); }

private:
    struct Held {
        long thread = 0;
        Buffer buffer;
    };
    std::map<std::thread::id, Held> buffers;
};

}  // namespace mpc

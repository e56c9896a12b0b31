#pragma once
// Buffers handed out to host threads. Each requesting thread has its own,
// however many threads ask, so what one thread was handed stays valid and
// unchanged while other threads make further requests; only that thread's
// next request reuses it. A buffer lives as long as its owner object; a new
// thread that is given a finished thread's id inherits the finished one's.
// Requests may allocate (host threads only). The caller holds the plug-in's
// host lock around every request and every change of a buffer's contents.

#include <map>
#include <thread>

namespace mpc {

template <typename Buffer>
class PerThreadBuffer {
public:
    // A map's elements never move, so a buffer stays where it is while other
    // threads' buffers are added.
    Buffer& forThisThread() { return buffers[std::this_thread::get_id()]; }

private:
    std::map<std::thread::id, Buffer> buffers;
};

}  // namespace mpc

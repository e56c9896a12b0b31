#pragma once
// Buffers handed out to host threads. Each requesting thread has its own,
// so what one thread was handed stays valid and unchanged while other
// threads make further requests; a thread's next request reuses its buffer.
// When more than kSlots threads have asked, the one whose last request is
// the oldest gives up its buffer. The caller holds the plug-in's host lock
// around every use, including the filling of the buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace mpc {

template <typename Buffer>
class PerThreadBuffer {
public:
    static constexpr size_t kSlots = 8;

    Buffer& forThisThread() {
        const std::thread::id self = std::this_thread::get_id();
        Slot* chosen = &slots[0];
        for (Slot& slot : slots) {
            if (slot.lastUse != 0 && slot.owner == self) {
                chosen = &slot;
                break;
            }
            if (slot.lastUse < chosen->lastUse) chosen = &slot;
        }
        chosen->owner = self;
        chosen->lastUse = ++uses;
        return chosen->bytes;
    }

private:
    struct Slot {
        std::thread::id owner;
        uint64_t lastUse = 0;  // 0: never handed out
        Buffer bytes;
    };
    std::array<Slot, kSlots> slots{};
    uint64_t uses = 0;
};

}  // namespace mpc

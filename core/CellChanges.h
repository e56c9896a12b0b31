#pragma once
// The counts by which host threads read every parameter cell at one instant
// while the audio thread writes them, without the audio thread ever waiting.
//
// The audio thread (one at a time) marks each group of writes that belong
// together, such as the changes a host placed at one offset of a block or
// its automation between two blocks: the group count is odd while a group
// is open. A reader copies the cells and keeps the copy only if no group was
// open and none began meanwhile; otherwise it tries again. A group left open
// with no write for a long while (the host stopped giving blocks in the
// middle of one) no longer holds readers back, and the audio thread's own
// reads never wait for its own group.

#include <atomic>
#include <cstdint>
#include <thread>

namespace mpc {

class CellChanges {
public:
    // Audio thread, or a host thread while no block runs. Each is harmless
    // when the group is already open or closed; both are inline, since every
    // block closes a group. The writer is named before the count turns odd,
    // so that a reader who sees the group open also sees whose it is.
    void open() {
        const uint32_t group = groups.load(std::memory_order_relaxed);
        if (group % 2 != 0) return;
        writer.store(std::this_thread::get_id(), std::memory_order_relaxed);
        groups.store(group + 1, std::memory_order_release);
    }
    void close() {
        const uint32_t group = groups.load(std::memory_order_relaxed);
        if (group % 2 == 0) return;
        groups.store(group + 1, std::memory_order_release);
    }

    // Every write of a cell, counted after its store.
    void counted() { writes.fetch_add(1, std::memory_order_release); }
    uint32_t writeCount() const { return writes.load(std::memory_order_acquire); }

    // Host threads: calls copy until one call saw the cells at one instant.
    // The cells are stored with release and copied with acquire order, so
    // that a copy that saw any write of a group also sees the group begun.
    template <typename Copy>
    void readAtOneInstant(Copy&& copy) const {
        Waiting waiting;
        for (;;) {
            const uint32_t group = groups.load(std::memory_order_acquire);
            const uint32_t written = writes.load(std::memory_order_acquire);
            if (group % 2 == 0 || ownGroup() || waiting.stale(group, written, staleGroup)) {
                copy();
                if (groups.load(std::memory_order_relaxed) == group &&
                    (group % 2 == 0 || writes.load(std::memory_order_relaxed) == written)) {
                    return;
                }
            }
            std::this_thread::yield();
        }
    }

private:
    // How long an open group may stand without a write before readers
    // take the cells as they are. Once one reader found it so, the others
    // need not wait for it again.
    class Waiting {
    public:
        bool stale(uint32_t group, uint32_t written, std::atomic<uint64_t>& found);

    private:
        bool started = false;
        uint32_t group = 0;
        uint32_t written = 0;
        int64_t since = 0;
    };

    bool ownGroup() const { return writer.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    std::atomic<uint32_t> groups{0};
    std::atomic<uint32_t> writes{0};
    std::atomic<std::thread::id> writer{};
    // The group and write counts of the last open group found stale.
    mutable std::atomic<uint64_t> staleGroup{0};
};

}  // namespace mpc

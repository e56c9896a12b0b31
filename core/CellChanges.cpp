// The audio thread's side of the cell counts and a reader's patience.

#include "core/CellChanges.h"

#include <chrono>

namespace mpc {

namespace {

// Far longer than any group of writes takes, even on a thread that a
// machine many times overloaded sets aside (a tenth of a second is not); a
// save waits this long only once after a host left a group open.
constexpr std::chrono::milliseconds kStaleGroup{1000};

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool CellChanges::Waiting::stale(uint32_t nowGroup, uint32_t nowWritten, std::atomic<uint64_t>& found) {
    const uint64_t counts = (static_cast<uint64_t>(nowGroup) << 32) | nowWritten;
    if (found.load(std::memory_order_relaxed) == counts) return true;
    const int64_t now = nowNanoseconds();
    if (!started || nowGroup != group || nowWritten != written) {
        started = true;
        group = nowGroup;
        written = nowWritten;
        since = now;
        return false;
    }
    if (now - since < std::chrono::duration_cast<std::chrono::nanoseconds>(kStaleGroup).count()) return false;
    found.store(counts, std::memory_order_relaxed);
    return true;
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free, "the writer's name must be lock-free");

}  // namespace mpc

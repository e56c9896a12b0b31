/*
 * Replaces the global operator new and delete with versions over malloc and free that keep three
 * shared atomics: calls made, bytes held and the most bytes held. The array and sized forms
 * forward to the plain ones, so an array allocation counts once. Both sides measure a block with
 * malloc_usable_size, so freeing it takes off what allocating it added.
 */
#include "tests/support/AllocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace allocation {

std::atomic<uint64_t> count{0};

namespace {

std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

}  // namespace

size_t liveBytes() {
    return live.load();
}

size_t peakBytes() {
    return peak.load();
}

void resetPeak() {
    peak.store(live.load());
}

}  // namespace allocation

void* operator new(std::size_t size) {
    allocation::count.fetch_add(1, std::memory_order_relaxed);
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    const size_t held = allocation::live.fetch_add(malloc_usable_size(memory)) + malloc_usable_size(memory);
    size_t before = allocation::peak.load(std::memory_order_relaxed);
    // A failed exchange reloads before, so the loop also ends once another thread has stored a
    // larger peak.
    while (held > before && !allocation::peak.compare_exchange_weak(before, held)) {
    }
    return memory;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* memory) noexcept {
    if (memory != nullptr) allocation::live.fetch_sub(malloc_usable_size(memory));
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    operator delete(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}

#pragma once
// What an editor shows of the running sound besides the parameters. The
// audio thread writes these once per 64-sample stretch, and only while an
// editor has them open; the editor reads them on its timer and clears the
// peaks it has shown. Each is one 32-bit atomic, so neither side waits.

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tundrix {

struct EditorMeters {
    // The number of editors showing the meters; the audio thread reads it
    // with acquire, so that an editor's clearing before it counted itself in
    // is seen.
    std::atomic<uint32_t> open{0};
    // The bits of the deepest W1 gain reduction (1 - gain, 0..1) and the
    // largest key-output magnitude since the editor last cleared them.
    // Non-negative floats order as their bits do.
    std::atomic<uint32_t> reductionBits{0};
    std::atomic<uint32_t> keyPeakBits{0};
    // The hits started so far (wraps) and the step the clock is in, -1 for none.
    std::atomic<uint32_t> hits{0};
    std::atomic<int32_t> step{-1};
};
static_assert(sizeof(EditorMeters) == 5 * sizeof(uint32_t), "the editor module reads the meters by this layout");

inline uint32_t meterBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float meterValue(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Audio thread: raises a peak to value when it is larger (the editor only
// ever lowers it, to 0).
inline void raiseMeter(std::atomic<uint32_t>& peak, float value) {
    const uint32_t bits = meterBits(value);
    if (bits > peak.load(std::memory_order_relaxed)) peak.store(bits, std::memory_order_relaxed);
}

// Editor: the peak since the last take, cleared.
inline float takeMeter(std::atomic<uint32_t>& peak) {
    return meterValue(peak.exchange(0, std::memory_order_relaxed));
}

}  // namespace tundrix

#pragma once
// Denormal numbers are treated as zero for the scope's lifetime, and the
// previous floating-point control state comes back on every exit. x86-64 sets
// both flush-to-zero and denormals-are-zero, which together act as ARM's
// single flush-to-zero mode. One edge remains: x86 judges a result tiny after
// rounding and ARM before, so a product that rounds up to exactly FLT_MIN is
// kept on x86 and flushed on ARM; no value that reaches the outputs lives
// that close to zero.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace mpc {

class FlushToZeroScope {
public:
    FlushToZeroScope() : saved(read()) { write(saved | kFlushBits); }
    ~FlushToZeroScope() { write(saved); }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

    static uint32_t read() {
#if defined(__x86_64__) || defined(__i386__)
        return _mm_getcsr();
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        return static_cast<uint32_t>(fpcr);
#elif defined(__arm__)
        uint32_t fpscr;
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
        return fpscr;
#else
#error "no flush-to-zero control for this platform"
#endif
    }

    static void write(uint32_t state) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(state);
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(static_cast<uint64_t>(state)));
#elif defined(__arm__)
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(state));
#endif
    }

#if defined(__x86_64__) || defined(__i386__)
    static constexpr uint32_t kFlushBits = 0x8040;  // FTZ (bit 15) and DAZ (bit 6)
#else
    static constexpr uint32_t kFlushBits = 1u << 24;  // FZ
#endif

private:
    uint32_t saved;
};

}  // namespace mpc

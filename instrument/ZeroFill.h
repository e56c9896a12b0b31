#pragma once
// +0 over the samples of a block in plain stores. An idle instrument writes
// silence in every block, and at the short blocks of live use a call to
// the library's memset costs more than the stores themselves.

#include <cstdint>

namespace tundrix {

#if defined(__arm__) && defined(__ARM_FP)
// Eight double registers' worth of +0, loaded in one instruction.
alignas(8) static constexpr double kZeroRun[8] = {};
// What the compiler is told one store of them writes.
struct SixteenSamples {
    float samples[16];
};
#endif

// Sixteen samples from out on.
inline void zeroSixteen(float* out) {
#if defined(__arm__) && defined(__ARM_FP)
    // Without vector registers: eight zeroed double registers stored at once.
    __asm__ __volatile__("vldmia %[zeros], {d0-d7}\n\tvstmia %[out], {d0-d7}"
                         : "=m"(*reinterpret_cast<SixteenSamples*>(out))
                         : [out] "r"(out), [zeros] "r"(kZeroRun), "m"(kZeroRun)
                         : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7");
#else
    // Unrolled by the compiler into stores, vector stores where it has them.
    for (int32_t k = 0; k < 16; ++k) out[k] = 0.0f;
#endif
}

// Fewer than sixteen samples from out on.
inline void zeroFewerThanSixteen(float* out, int32_t count) {
    if (count & 8) {
        for (int32_t k = 0; k < 8; ++k) out[k] = 0.0f;
        out += 8;
    }
    if (count & 4) {
        for (int32_t k = 0; k < 4; ++k) out[k] = 0.0f;
        out += 4;
    }
    if (count & 2) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out += 2;
    }
    if (count & 1) out[0] = 0.0f;
}

// The first count samples of four channels, none of them null, count a
// multiple of 16: the blocks live hosts give a resting instrument.
inline void fillZerosFourBySixteen(float* const* channels, int32_t count) {
    float* const a = channels[0];
    float* const b = channels[1];
    float* const c = channels[2];
    float* const d = channels[3];
    for (int32_t j = 0; j < count; j += 16) {
        zeroSixteen(a + j);
        zeroSixteen(b + j);
        zeroSixteen(c + j);
        zeroSixteen(d + j);
    }
}

// The first count samples of each channel that is not null.
inline void fillZeros(float* const* channels, int32_t numChannels, int32_t count) {
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        for (int32_t c = 0; c < numChannels; ++c) {
            if (channels[c] != nullptr) zeroSixteen(channels[c] + j);
        }
    }
    if (j == count) return;
    for (int32_t c = 0; c < numChannels; ++c) {
        if (channels[c] != nullptr) zeroFewerThanSixteen(channels[c] + j, count - j);
    }
}

}  // namespace tundrix

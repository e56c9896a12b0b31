#pragma once
// Reads a fuzzer's bytes front to back; past the end every read gives zero.
// Also the checks every target makes of the instance it drove.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Plugin.h"

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint8_t byte() { return offset < size ? data[offset++] : 0; }

    template <typename T>
    T value() {
        T result{};
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes) b = byte();
        std::memcpy(&result, bytes, sizeof result);
        return result;
    }

    size_t remaining() const { return size - offset; }
    const uint8_t* cursor() const { return data + offset; }
    void skip(size_t count) { offset += count < remaining() ? count : remaining(); }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

[[noreturn]] inline void fail(const char* what, int32_t index, float value) {
    std::fprintf(stderr, "%s: index %d, value %a (%g)\n", what, index, static_cast<double>(value),
                 static_cast<double>(value));
    std::abort();
}

// Every cell holds a finite normalised value.
inline void requireCellsInRange(const mpc::Plugin& plugin) {
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        const float value = plugin.getParameterNormalized(i);
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f) fail("cell out of [0, 1]", i, value);
    }
}

}  // namespace fuzz

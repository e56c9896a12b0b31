// What restoring a huge or damaged state chunk costs in memory: it is checked
// against its own sizes before anything is read into the plug-in, so even a
// 64 MiB chunk needs next to nothing beside itself.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"

namespace {

constexpr size_t kChunkSize = size_t{64} << 20;

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[offset + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
}

// A version 2 chunk of kChunkSize bytes: `count` in its header, then as many
// empty-id entries (9 bytes each) as fit, then `tail` in the bytes left over.
std::vector<uint8_t> hugeChunk(uint32_t count, uint32_t tail) {
    std::vector<uint8_t> bytes(kChunkSize, 0);
    std::memcpy(bytes.data(), "MPCP", 4);
    putU32(bytes, 4, 2);
    putU32(bytes, 8, count);
    putU32(bytes, kChunkSize - 4, tail);
    return bytes;
}

struct HugeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t answer;
};

TEST(StateChunkMemory, A64MiBChunkCostsAtMostItsOwnSizeToRestoreOrRefuse) {
    // Entries fill the chunk but for one 4-byte extra size and four more bytes.
    const uint32_t fitting = static_cast<uint32_t>((kChunkSize - 12 - 8) / 9);
    const size_t leftOver = kChunkSize - 12 - size_t{fitting} * 9;
    std::vector<HugeCase> cases;
    cases.push_back({"entries to the end, a well-formed end", hugeChunk(fitting, 0), 1});
    cases.push_back({"entries to the end, an extra block that claims too much", hugeChunk(fitting, 0), 0});
    putU32(cases.back().bytes, kChunkSize - leftOver, static_cast<uint32_t>(leftOver));
    cases.push_back({"a count no chunk of this size can hold", hugeChunk(0xffffffffu, 0), 0});
    cases.push_back({"a last entry that runs past the end", hugeChunk(fitting + 1, 0), 0});
    cases.back().bytes[12 + size_t{fitting} * 9] = 255;

    for (const HugeCase& c : cases) {
        tundrix::TUNDRIX plugin;
        const float before = plugin.getParameterNormalized(0);
        allocation::resetPeak();
        const size_t held = allocation::liveBytes();
        EXPECT_EQ(plugin.setChunk(c.bytes.data(), static_cast<intptr_t>(c.bytes.size())), c.answer) << c.name;
        const size_t needed = allocation::peakBytes() - held;
        EXPECT_LE(needed, kChunkSize) << c.name << ": " << needed << " bytes held beside the chunk";
        EXPECT_EQ(plugin.getParameterNormalized(0), before) << c.name;
        std::printf("%s: %zu bytes beside the chunk\n", c.name, needed);
    }
}

}  // namespace

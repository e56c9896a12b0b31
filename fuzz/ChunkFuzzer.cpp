// Arbitrary bytes as a saved state: a refusal is fine, a cell outside [0, 1]
// is not, and what was taken in must survive its own save and restore.

#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "instrument/TUNDRIX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tundrix::TUNDRIX plugin;
    plugin.setChunk(data, static_cast<intptr_t>(size));
    fuzz::requireCellsInRange(plugin);
    // What was restored must save and restore again.
    const std::vector<uint8_t> saved = plugin.getChunk();
    tundrix::TUNDRIX copy;
    if (copy.setChunk(saved.data(), static_cast<intptr_t>(saved.size())) != 1) fuzz::fail("saved chunk refused", -1, 0);
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        if (copy.getParameterNormalized(i) != plugin.getParameterNormalized(i)) {
            fuzz::fail("saved chunk restores another value", i, copy.getParameterNormalized(i));
        }
    }
    return 0;
}

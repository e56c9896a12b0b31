#pragma once
// The state that --preset names, as the chunk a host hands over through
// effSetChunk.

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct PresetChunk {
    std::vector<uint8_t> data;
    bool isProgram = true;  // one program's chunk, not a whole bank
};

// A factory sound by name or a preset file; throws RenderError with the reason.
PresetChunk readPreset(const std::string& nameOrFile);

}  // namespace render

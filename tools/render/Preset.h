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
    int32_t fxId = 0;       // the unique id of the plug-in the file is for
    std::string path;
};

// A factory sound by name (NAME.fxp in presets/ beside the renderer, or in
// share/tundrix/presets/ of an installed tree) or an .fxp or .fxb file;
// throws RenderError with the reason.
PresetChunk readPreset(const std::string& nameOrFile);

}  // namespace render

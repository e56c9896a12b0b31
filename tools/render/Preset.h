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

// A factory sound by name, in any case (NAME.fxp in the folder given, else
// in $TUNDRIX_PRESETS, presets/ beside the renderer, share/tundrix/presets/
// of the tree it sits in, or the installed share folder), or an .fxp or
// .fxb file; throws UsageError for a name that is no factory sound and
// RenderError for a file it cannot read.
PresetChunk readPreset(const std::string& nameOrFile, const std::string& folder);

// Throws UsageError unless the folder --presets names (when it names one) is a folder.
void checkPresetFolder(const std::string& folder);

}  // namespace render

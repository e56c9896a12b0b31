#include "tools/render/Preset.h"

#include "tools/render/RenderError.h"

namespace render {

PresetChunk readPreset(const std::string& nameOrFile) {
    throw RenderError("--preset " + nameOrFile + ": this build reads no presets");
}

}  // namespace render

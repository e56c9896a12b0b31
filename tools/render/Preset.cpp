#include "tools/render/Preset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tools/presets/PresetFile.h"
#include "tools/render/RenderError.h"

namespace render {

namespace {

// The factory sounds sit in presets/ beside the renderer in a build, and in
// share/tundrix/presets/ of an installed tree or a release archive.
std::vector<std::string> factoryFolders() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.find_last_of('/'));
    return {folder + "/presets", folder + "/../share/tundrix/presets"};
}

bool isFile(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names of the factory sounds in the first folder that has any.
std::string soundNames(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(directory)) {
            const std::string file = entry->d_name;
            if (endsWith(file, ".fxp")) names.push_back("\"" + file.substr(0, file.size() - 4) + "\"");
        }
        closedir(directory);
        if (names.empty()) continue;
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        return "the factory sounds are " + list;
    }
    return "no factory sounds were found beside the renderer";
}

}  // namespace

PresetChunk readPreset(const std::string& nameOrFile) {
    std::string path = nameOrFile;
    const bool file = isFile(nameOrFile) || endsWith(nameOrFile, ".fxp") || endsWith(nameOrFile, ".fxb") ||
                      nameOrFile.find('/') != std::string::npos;
    if (!file) {
        const std::vector<std::string> folders = factoryFolders();
        path.clear();
        for (const std::string& folder : folders) {
            if (isFile(folder + "/" + nameOrFile + ".fxp")) {
                path = folder + "/" + nameOrFile + ".fxp";
                break;
            }
        }
        if (path.empty()) throw RenderError("no factory sound \"" + nameOrFile + "\": " + soundNames(folders));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!presets::readFileBytes(path, bytes, error)) throw RenderError("cannot read the preset " + error);
    presets::PresetFile preset;
    if (!presets::decodePresetFile(bytes, preset, error)) throw RenderError("the preset " + path + ": " + error);
    PresetChunk chunk;
    chunk.data = preset.chunk;
    chunk.isProgram = !preset.bank;
    chunk.fxId = preset.fxId;
    chunk.path = path;
    return chunk;
}

}  // namespace render

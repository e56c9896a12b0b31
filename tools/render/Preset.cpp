/*
 * Turns a preset argument into the chunk to hand to the plug-in. The argument is first classed as
 * a file or as a factory sound's name; a name is searched for through an ordered list of folders,
 * and from there both take the same path of reading the bytes, decoding them and copying the
 * result. When a name is not found, the same folder list is used again to tell the user which
 * sounds exist.
 */
#include "tools/render/Preset.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/ValueText.h"
#include "tools/presets/PresetFile.h"
#include "tools/render/ModuleChoice.h"
#include "tools/render/RenderError.h"

namespace render {

namespace {

#ifndef TUNDRIX_INSTALLED_PRESETS
// Used only when the build does not define its own folder.
#define TUNDRIX_INSTALLED_PRESETS "/usr/local/share/tundrix/presets"
#endif

// Where factory sounds are looked for by name, in this order: the folder the
// user names (--presets or TUNDRIX_PRESETS), presets/ beside the renderer in
// a build, share/tundrix/presets/ of the tree the renderer sits in (a release
// archive), and the installed share folder.
std::vector<std::string> factoryFolders(const std::string& named) {
    std::vector<std::string> folders;
    if (!named.empty()) folders.push_back(named);
    const char* variable = std::getenv("TUNDRIX_PRESETS");
    // The environment variable counts only when no folder was named, and an empty one is treated
    // as unset. Folders are listed without checking that they exist; the searches pass over those
    // that cannot be opened.
    if (named.empty() && variable != nullptr && *variable != '\0') folders.push_back(variable);
    const std::string folder = ownFolder();
    if (!folder.empty()) {
        folders.push_back(folder + "/presets");
        folders.push_back(folder + "/../share/tundrix/presets");
    }
    folders.push_back(TUNDRIX_INSTALLED_PRESETS);
    return folders;
}

bool isFile(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Unlike the lookup by sound name, this comparison minds case.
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
            // Copied at once, because the next readdir may overwrite the entry.
            const std::string file = entry->d_name;
            if (endsWith(file, ".fxp")) names.push_back("\"" + file.substr(0, file.size() - 4) + "\"");
        }
        closedir(directory);
        if (names.empty()) continue;
        // readdir returns entries in no particular order, so sorting keeps the message the same
        // from run to run.
        std::sort(names.begin(), names.end());
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        return "the factory sounds are " + list;
    }
    std::string list;
    for (const std::string& folder : folders) list += (list.empty() ? "" : ", ") + folder;
    return "no factory sounds were found in " + list + " (--presets DIR names another folder)";
}

// NAME.fxp in the folder, its name in any case; empty when there is none.
std::string soundIn(const std::string& folder, const std::string& name) {
    // The exact spelling is tried first, so it wins over a file that differs only in case. Among
    // several such files, the scan below keeps the first one readdir returns.
    if (isFile(folder + "/" + name + ".fxp")) return folder + "/" + name + ".fxp";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return "";
    std::string found;
    while (const dirent* entry = readdir(directory)) {
        const std::string file = entry->d_name;
        if (found.empty() && mpc::sameIgnoringCase(file, name + ".fxp") && isFile(folder + "/" + file)) {
            found = folder + "/" + file;
        }
    }
    closedir(directory);
    return found;
}

}  // namespace

void checkPresetFolder(const std::string& folder) {
    // An empty name means that no folder was given and passes. The status is looked at only after
    // stat has succeeded.
    struct stat status = {};
    if (!folder.empty() && (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        throw UsageError("--presets names " + folder + ", which is not a folder");
    }
}

PresetChunk readPreset(const std::string& nameOrFile, const std::string& folder) {
    std::string path = nameOrFile;
    // An existing file wins over a factory sound: with a file "Kick" in the working folder, "Kick"
    // means that file. An ending or a slash also marks a file, so a mistyped "Kcik.fxp" is
    // reported as unreadable instead of as an unknown sound.
    const bool file = isFile(nameOrFile) || endsWith(nameOrFile, ".fxp") || endsWith(nameOrFile, ".fxb") ||
                      nameOrFile.find('/') != std::string::npos;
    if (!file) {
        const std::vector<std::string> folders = factoryFolders(folder);
        path.clear();
        // The first folder with a match ends the search, so earlier folders hide sounds of the
        // same name in later ones. After a full miss, path holds the last empty result, which the
        // test below relies on.
        for (const std::string& where : folders) {
            path = soundIn(where, nameOrFile);
            if (!path.empty()) break;
        }
        if (path.empty()) throw UsageError("no factory sound \"" + nameOrFile + "\": " + soundNames(folders));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!presets::readFileBytes(path, bytes, error)) throw RenderError("cannot read the preset " + error);
    presets::PresetFile preset;
    if (!presets::decodePresetFile(bytes, preset, error)) throw RenderError("the preset " + path + ": " + error);
    PresetChunk chunk;
    chunk.data = preset.chunk;
    // The file is described as a bank or not, the chunk as a program or not, hence the negation.
    chunk.isProgram = !preset.bank;
    chunk.fxId = preset.fxId;
    chunk.path = path;
    return chunk;
}

}  // namespace render

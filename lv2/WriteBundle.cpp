// Run at build time: writes the bundle's Turtle from the plug-in's own
// declarations.
//   tundrix-lv2-bundle DIR URI BINARY [--sounds FILE] [--license URI] [--ui UIBINARY] [in:SYMBOL=NAME ...]
// writes DIR/manifest.ttl, DIR/<plug-in name>.ttl and, when the plug-in has
// factory programs or a sound list is given, DIR/presets.ttl with one preset
// for each. The output ports and groups are named after the plug-in's buses.
//   tundrix-lv2-bundle --comments
// prints the port comments as the Markdown table of the parameter manual.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/SoundList.h"
#include "core/ValueText.h"
#include "lv2/TurtleDescription.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

// Each sound as a program, read as the preset writer reads the same list for
// the plug-in's program files.
bool readSounds(const mpc::Plugin& plugin, const std::string& path, std::vector<mpc::Program>& programs) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<mpc::Sound> sounds;
    std::string error;
    if (!file || !mpc::parseSoundList(text.str(), sounds, error) ||
        !mpc::soundPrograms(plugin, sounds, programs, error)) {
        std::fprintf(stderr, "%s:%s\n", path.c_str(), file ? error.c_str() : " cannot be read");
        return false;
    }
    return true;
}

// One row per parameter: the same text the ports carry as comments.
void printComments(const mpc::Plugin& plugin) {
    std::printf("| id | description |\n| --- | --- |\n");
    for (const mpc::Parameter& parameter : plugin.params) {
        std::printf("| %s | %s |\n", parameter.id.c_str(), parameter.description.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--comments") {
        std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
        printComments(*plugin);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s DIR URI BINARY [--sounds FILE] [--license URI] [--ui UIBINARY] [in:SYMBOL=NAME ...]\n"
                     "       %s --comments\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    mpc::lv2::BundleNames names;
    names.uri = argv[2];
    names.binary = argv[3];
    names.description = std::string(plugin->name) + ".ttl";
    names.presets = "presets.ttl";
    mpc::lv2::nameOutputs(*plugin, names);
    std::vector<mpc::Program> presets = plugin->programs;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sounds" && i + 1 < argc) {
            if (!readSounds(*plugin, argv[++i], presets)) return 1;
            continue;
        }
        if (arg == "--license" && i + 1 < argc) {
            names.license = argv[++i];
            continue;
        }
        if (arg == "--ui" && i + 1 < argc) {
            names.ui = argv[++i];
            continue;
        }
        const size_t equals = arg.find('=');
        if (arg.rfind("in:", 0) != 0 || equals == std::string::npos) {
            std::fprintf(stderr, "not a port name: %s\n", arg.c_str());
            return 2;
        }
        names.inputs.push_back(mpc::lv2::AudioPortName{arg.substr(3, equals - 3), arg.substr(equals + 1)});
    }

    std::string error;
    const std::string description = mpc::lv2::descriptionTurtle(*plugin, names, error);
    if (description.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    bool ok = writeFile(dir + "/manifest.ttl", mpc::lv2::manifestTurtle(names, presets));
    ok = writeFile(dir + "/" + names.description, description) && ok;
    const std::string presetText = mpc::lv2::presetsTurtle(*plugin, names, presets);
    std::remove((dir + "/" + names.presets).c_str());
    if (!presetText.empty()) ok = writeFile(dir + "/" + names.presets, presetText) && ok;
    return ok ? 0 : 1;
}

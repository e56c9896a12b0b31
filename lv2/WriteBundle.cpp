// Run at build time: writes the bundle's Turtle from the plug-in's own
// declarations.
//   lv2-bundle-writer DIR URI BINARY [out:SYMBOL=NAME ...] [in:SYMBOL=NAME ...]
// writes DIR/manifest.ttl, DIR/<plug-in name>.ttl and, when the plug-in has
// factory programs, DIR/presets.ttl.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "lv2/TurtleDescription.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR URI BINARY [out:SYMBOL=NAME ...] [in:SYMBOL=NAME ...]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    mpc::lv2::BundleNames names;
    names.uri = argv[2];
    names.binary = argv[3];
    names.description = std::string(plugin->name) + ".ttl";
    names.presets = "presets.ttl";
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        const bool output = arg.rfind("out:", 0) == 0;
        if ((!output && arg.rfind("in:", 0) != 0) || equals == std::string::npos) {
            std::fprintf(stderr, "not a port name: %s\n", arg.c_str());
            return 2;
        }
        const size_t from = output ? 4 : 3;
        mpc::lv2::AudioPortName port{arg.substr(from, equals - from), arg.substr(equals + 1)};
        (output ? names.outputs : names.inputs).push_back(port);
    }

    std::string error;
    const std::string description = mpc::lv2::descriptionTurtle(*plugin, names, error);
    if (description.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    bool ok = writeFile(dir + "/manifest.ttl", mpc::lv2::manifestTurtle(*plugin, names));
    ok = writeFile(dir + "/" + names.description, description) && ok;
    const std::string presets = mpc::lv2::presetsTurtle(*plugin, names);
    std::remove((dir + "/" + names.presets).c_str());
    if (!presets.empty()) ok = writeFile(dir + "/" + names.presets, presets) && ok;
    return ok ? 0 : 1;
}

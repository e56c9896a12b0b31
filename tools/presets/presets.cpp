// Writes the factory sounds as preset files: loads the built module as a host
// does, gives each sound's values to a fresh instance through
// effString2Parameter, checks that each was taken, and saves the plug-in's
// own state chunk in a program file per sound and in one bank file; and the
// sounds as a table of the controls they set, in the words the plug-in shows
// them in, for hosts that import no preset file.
//
//   tundrix-presets MODULE SOUNDS.txt OUTDIR TABLE.md
//
// writes OUTDIR/NAME.fxp for each sound, OUTDIR/SOUNDS.fxb and the table.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/SoundList.h"
#include "tools/host/ModuleHost.h"
#include "tools/host/ParameterText.h"
#include "tools/presets/PresetFile.h"

namespace {

using mpc::Sound;
using presets::PresetFile;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fresh instance holding the sound's values.
void applySound(host::Instance& instance, const host::Descriptor& descriptor, const Sound& sound,
                const std::string& where) {
    for (const mpc::SoundSetting& setting : sound.settings) {
        const host::ParameterInfo* parameter = descriptor.find(setting.id);
        if (parameter == nullptr) {
            throw Failure(where + ":" + std::to_string(setting.line) + ": no parameter " + setting.id);
        }
        const std::string problem = host::setParameterText(instance, *parameter, setting.value);
        if (!problem.empty()) throw Failure(where + ":" + std::to_string(setting.line) + ": " + problem);
    }
}

// The bank is named after the sounds' file: factory.txt gives factory.fxb.
std::string stemOf(const std::string& soundsPath) {
    const std::string stem = soundsPath.substr(soundsPath.find_last_of('/') + 1);
    return stem.substr(0, stem.find_last_of('.'));
}

// One row of the table: the sound's name and each control it sets, as the
// plug-in shows it.
std::string tableRow(host::Instance& instance, const host::Descriptor& descriptor, const Sound& sound) {
    std::string settings;
    for (const mpc::SoundSetting& setting : sound.settings) {
        const host::ParameterInfo& parameter = *descriptor.find(setting.id);
        std::string shown = instance.parameterDisplay(parameter.index);
        if (!parameter.isChoice() && !parameter.isBool() && !parameter.unit.empty()) shown += " " + parameter.unit;
        settings += (settings.empty() ? "" : ", ") + parameter.name + " " + shown;
    }
    return "| " + sound.name + " | " + settings + " |\n";
}

constexpr const char* kTableHead = R"(# TUNDRIX factory sounds

Each sound starts from the plug-in's defaults and sets the controls below to
the values shown, as the plug-in's own controls show them; a control a sound
does not name keeps its default. Hosts that import VST preset files load the
sound's `.fxp` file from `share/tundrix/presets/` (`/usr/share/tundrix/presets/`
when installed from the Debian package); in a host that imports none, such as
Ardour with the VST 2.4 module, set these values by hand, or take the LV2
plug-in, whose preset menu holds every sound. `tundrix-render --preset NAME`
renders one. `factory.txt` beside this file is the list the build made them
from, by parameter id.

| Sound | Controls |
|---|---|
)";

void write(const std::string& path, const PresetFile& file) {
    std::string error;
    if (!presets::writeFileBytes(path, presets::encodePresetFile(file), error)) throw Failure("cannot write " + error);
}

int run(const std::string& modulePath, const std::string& soundsPath, const std::string& outDir,
        const std::string& tablePath) {
    std::vector<uint8_t> text;
    std::string error;
    if (!presets::readFileBytes(soundsPath, text, error)) throw Failure("cannot read " + error);
    std::vector<Sound> sounds;
    if (!mpc::parseSoundList(std::string(text.begin(), text.end()), sounds, error)) {
        throw Failure(soundsPath + ":" + error);
    }

    const host::Module module(modulePath);
    host::ScriptedHost scripted;
    std::string table = kTableHead;
    for (size_t s = 0; s < sounds.size(); ++s) {
        host::Instance instance(module);
        if (instance.effect == nullptr) throw Failure(modulePath + " made no instance");
        const host::Descriptor descriptor = instance.describe();
        applySound(instance, descriptor, sounds[s], soundsPath);
        table += tableRow(instance, descriptor, sounds[s]);

        PresetFile program;
        program.fxId = instance.effect->uniqueID;
        program.fxVersion = instance.effect->version;
        program.count = instance.effect->numParams;
        program.programName = sounds[s].name;
        program.chunk = instance.getChunk(true);
        if (program.chunk.empty()) throw Failure(modulePath + " gave no state chunk");
        write(outDir + "/" + sounds[s].name + ".fxp", program);

        // The plug-in has one program slot, so its bank holds one sound: the first.
        if (s == 0) {
            PresetFile bank = program;
            bank.bank = true;
            bank.count = instance.effect->numPrograms;
            bank.currentProgram = 0;
            bank.chunk = instance.getChunk(false);
            write(outDir + "/" + stemOf(soundsPath) + ".fxb", bank);
        }
    }
    if (!presets::writeFileBytes(tablePath, std::vector<uint8_t>(table.begin(), table.end()), error)) {
        throw Failure("cannot write " + error);
    }
    std::printf("%zu factory sounds written to %s\n", sounds.size(), outDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MODULE SOUNDS.txt OUTDIR TABLE.md\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argv[2], argv[3], argv[4]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tundrix-presets: %s\n", failure.what());
        return 1;
    }
}

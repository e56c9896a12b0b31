// Writes the factory sounds as preset files: loads the built module as a host
// does, gives each sound's values to a fresh instance through
// effString2Parameter, checks that each was taken, and saves the plug-in's
// own state chunk in a program file per sound and in one bank file.
//
//   tundrix-presets MODULE SOUNDS.txt OUTDIR
//
// writes OUTDIR/NAME.fxp for each sound and OUTDIR/SOUNDS.fxb.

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
std::string bankName(const std::string& soundsPath) {
    std::string stem = soundsPath.substr(soundsPath.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    return stem + ".fxb";
}

void write(const std::string& path, const PresetFile& file) {
    std::string error;
    if (!presets::writeFileBytes(path, presets::encodePresetFile(file), error)) throw Failure("cannot write " + error);
}

int run(const std::string& modulePath, const std::string& soundsPath, const std::string& outDir) {
    std::vector<uint8_t> text;
    std::string error;
    if (!presets::readFileBytes(soundsPath, text, error)) throw Failure("cannot read " + error);
    std::vector<Sound> sounds;
    if (!mpc::parseSoundList(std::string(text.begin(), text.end()), sounds, error)) {
        throw Failure(soundsPath + ":" + error);
    }

    const host::Module module(modulePath);
    host::ScriptedHost scripted;
    for (size_t s = 0; s < sounds.size(); ++s) {
        host::Instance instance(module);
        if (instance.effect == nullptr) throw Failure(modulePath + " made no instance");
        const host::Descriptor descriptor = instance.describe();
        applySound(instance, descriptor, sounds[s], soundsPath);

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
            write(outDir + "/" + bankName(soundsPath), bank);
        }
    }
    std::printf("%zu factory sounds written to %s\n", sounds.size(), outDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODULE SOUNDS.txt OUTDIR\n", argv[0]);
        return 2;
    }
    try {
        return run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tundrix-presets: %s\n", failure.what());
        return 1;
    }
}

#pragma once
// Preset files in the VST 2.4 opaque-chunk formats: a program file (.fxp,
// 'FPCh') and a bank file (.fxb, 'FBCh'), each carrying the plug-in's own
// state chunk. Every header field is a big-endian 32-bit value.

#include <cstdint>
#include <string>
#include <vector>

namespace presets {

// One file's contents. A program file names its program; a bank has no name
// of its own but counts its programs and the one that is current.
struct PresetFile {
    bool bank = false;
    int32_t fxId = 0;       // the plug-in's unique id
    int32_t fxVersion = 0;  // the plug-in's version
    int32_t count = 0;      // a program: the number of parameters; a bank: the number of programs
    int32_t currentProgram = 0;
    std::string programName;  // at most 27 bytes are kept
    std::vector<uint8_t> chunk;
};

std::vector<uint8_t> encodePresetFile(const PresetFile& file);

// Reads a program or a bank file. On failure returns false with the reason.
bool decodePresetFile(const std::vector<uint8_t>& bytes, PresetFile& file, std::string& error);

// Whole-file reading and writing, with the system's reason on failure.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace presets

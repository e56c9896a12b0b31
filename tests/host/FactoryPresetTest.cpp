// The factory preset files as a host reads them: the header fields of each
// program file and of the bank, and a restore into a fresh instance that
// gives every parameter the value its sound names, or its default.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/SoundList.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"
#include "tools/presets/PresetFile.h"

namespace {

using host::Instance;
using host::ScriptedHost;
using mpc::Sound;

// Seven fields of four bytes make 28, and the program's name takes another 28.
constexpr size_t kProgramHeader = 56;  // the bytes before the chunk size in a program file
// Eight fields of four bytes make 32, followed by 124 reserved bytes.
constexpr size_t kBankHeader = 156;    // and in a bank file

// A failed read is recorded but does not stop the test; the caller gets whatever bytes there are
// and has to cope with an empty result.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(presets::readFileBytes(path, bytes, error)) << error;
    return bytes;
}

// GoogleTest's ASSERT macros need a function that returns void, so a bad list is only recorded
// here. The tests that would otherwise loop over nothing, or take the first sound of none, check
// for an empty list themselves.
std::vector<Sound> factorySounds() {
    std::vector<uint8_t> text = readFile(TUNDRIX_FACTORY_SOUNDS);
    std::vector<Sound> sounds;
    std::string error;
    EXPECT_TRUE(mpc::parseSoundList(std::string(text.begin(), text.end()), sounds, error)) << error;
    return sounds;
}

std::string presetPath(const std::string& file) {
    return std::string(TUNDRIX_PRESETS_DIR) + "/" + file;
}

// Preset files store numbers with the highest byte first: 00 00 03 E9 reads as 1001. at() throws
// on a position past the end rather than reading beyond the file.
uint32_t big32(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t{bytes.at(at)} << 24) | (uint32_t{bytes.at(at + 1)} << 16) | (uint32_t{bytes.at(at + 2)} << 8) |
           uint32_t{bytes.at(at + 3)};
}

// Takes the bytes as they are, zeros included, and does not check the range; callers make sure
// that the file is long enough.
std::string text(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// The fields every preset file of this plug-in shares; returns the chunk.
std::vector<uint8_t> checkCommonHeader(const std::vector<uint8_t>& bytes, const char* kind, uint32_t formatVersion,
                                       size_t header) {
    EXPECT_GE(bytes.size(), header + 4);
    // The expectation above does not stop the function, so this return keeps the reads below
    // inside the file. The caller sees an empty chunk and ends its test there.
    if (bytes.size() < header + 4) return {};
    EXPECT_EQ(text(bytes, 0, 4), "CcnK");
    // The size leaves out the first eight bytes, the magic and the size field itself.
    EXPECT_EQ(big32(bytes, 4), bytes.size() - 8) << "byte size";
    EXPECT_EQ(text(bytes, 8, 4), kind);
    EXPECT_EQ(big32(bytes, 12), formatVersion) << "format version";
    EXPECT_EQ(big32(bytes, 16), static_cast<uint32_t>(tundrix::kUniqueId)) << "fxID";
    EXPECT_EQ(big32(bytes, 20), 1001u) << "plug-in version";
    // The chunk runs to the end of the file. A program file of 256 bytes, for example, has 256 -
    // 56 - 4 = 196 bytes of it.
    EXPECT_EQ(big32(bytes, header), bytes.size() - header - 4) << "chunk size";
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(header + 4), bytes.end());
}

std::vector<float> normalizedValues(Instance& instance) {
    std::vector<float> values;
    for (int32_t i = 0; i < instance.effect->numParams; ++i) values.push_back(instance.getParameter(i));
    return values;
}

// Every parameter as the sound names it, and the others at their defaults.
void expectSoundValues(Instance& restored, const Sound& sound) {
    // The defaults come from an untouched instance, so the test carries no table of its own that
    // could fall behind the plug-in's.
    Instance fresh;
    const std::vector<float> defaults = normalizedValues(fresh);
    const host::Descriptor descriptor = restored.describe();
    const std::vector<float> plain = restored.plainValues();
    ASSERT_EQ(plain.size(), descriptor.params.size());
    for (const host::ParameterInfo& parameter : descriptor.params) {
        const auto index = static_cast<size_t>(parameter.index);
        const mpc::SoundSetting* named = nullptr;
        for (const mpc::SoundSetting& setting : sound.settings) {
            // The search runs on after a match, so if a sound names a parameter twice, the later
            // setting counts.
            if (setting.id == parameter.id) named = &setting;
        }
        if (named == nullptr) {
            EXPECT_EQ(restored.getParameter(parameter.index), defaults[index]) << sound.name << ": " << parameter.id;
        } else if (parameter.isChoice() || parameter.isBool()) {
            // Choices and switches are named in the sound list by the text they display, so the
            // text is compared.
            EXPECT_EQ(restored.parameterDisplay(parameter.index), named->value) << sound.name << ": " << parameter.id;
        } else {
            // Numbers are compared in the parameter's own unit, not in the range 0 to 1. The
            // tolerance allows for the rounding on the way through the normalized float.
            EXPECT_NEAR(plain[index], std::strtod(named->value.c_str(), nullptr), 1e-4)
                << sound.name << ": " << parameter.id;
        }
    }
}

// The list is parsed anew for each test, as GoogleTest builds a fresh fixture every time.
class FactoryPresets : public ::testing::Test {
protected:
    ScriptedHost scripted;
    std::vector<Sound> sounds = factorySounds();
};

TEST_F(FactoryPresets, EachProgramFileRestoresItsSoundIntoAFreshInstance) {
    ASSERT_FALSE(sounds.empty());
    for (const Sound& sound : sounds) {
        // Puts the sound's name on failures reported from the helpers, which do not know which
        // file they are looking at.
        SCOPED_TRACE(sound.name);
        const std::vector<uint8_t> bytes = readFile(presetPath(sound.name + ".fxp"));
        const std::vector<uint8_t> chunk = checkCommonHeader(bytes, "FPCh", 1, kProgramHeader);
        ASSERT_FALSE(chunk.empty());
        EXPECT_EQ(big32(bytes, 24), static_cast<uint32_t>(tundrix::kNumParams)) << "number of parameters";
        const std::string name = text(bytes, 28, 28);
        // The name ends at the first zero byte. One that fills all 28 bytes has none, and then
        // substr takes the whole field.
        EXPECT_EQ(name.substr(0, name.find('\0')), sound.name);

        Instance restored;
        // The last argument marks the chunk as a single program's; the bank test passes false. An
        // answer of 1 means that the plug-in accepted it.
        ASSERT_EQ(restored.setChunk(chunk.data(), chunk.size(), true), 1);
        expectSoundValues(restored, sound);
    }
}

TEST_F(FactoryPresets, TheBankHoldsThePluginsOneProgramAsTheFirstSound) {
    ASSERT_FALSE(sounds.empty());
    const std::vector<uint8_t> bytes = readFile(presetPath("factory.fxb"));
    const std::vector<uint8_t> chunk = checkCommonHeader(bytes, "FBCh", 2, kBankHeader);
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(big32(bytes, 24), 1u) << "number of programs";
    EXPECT_EQ(big32(bytes, 28), 0u) << "current program";
    // Covers bytes 32 to 155, everything between the current program and the chunk size.
    for (size_t at = 32; at < kBankHeader; ++at) EXPECT_EQ(bytes[at], 0) << "reserved byte " << at;

    Instance restored;
    ASSERT_EQ(restored.setChunk(chunk.data(), chunk.size(), false), 1);
    expectSoundValues(restored, sounds.front());
}

TEST_F(FactoryPresets, TheFolderHoldsOneProgramFilePerSoundAndNothingElse) {
    std::vector<std::string> expected = {"factory.fxb", "factory.stamp"};
    for (const Sound& sound : sounds) expected.push_back(sound.name + ".fxp");
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(TUNDRIX_PRESETS_DIR))
        found.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so both lists are sorted. Comparing them whole
    // then catches a missing file as well as a leftover one, such as the preset of a sound that
    // was renamed.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

}  // namespace

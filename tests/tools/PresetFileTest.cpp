// Preset files written and read back, and the files that are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/presets/PresetFile.h"

namespace {

using presets::decodePresetFile;
using presets::encodePresetFile;
using presets::PresetFile;

// A valid preset of either kind, with a 16-byte chunk. The name is filled in for a program and
// left empty for a bank.
PresetFile sample(bool bank) {
    PresetFile file;
    file.bank = bank;
    file.fxId = 0x54647278;
    file.fxVersion = 1001;
    file.count = bank ? 1 : 32;
    file.currentProgram = 0;
    file.programName = bank ? "" : "Deep Boom";
    file.chunk = {'M', 'P', 'C', 'P', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return file;
}

// Uses EXPECT throughout, so one run reports each field that differs.
void expectSame(const PresetFile& a, const PresetFile& b) {
    EXPECT_EQ(a.bank, b.bank);
    EXPECT_EQ(a.fxId, b.fxId);
    EXPECT_EQ(a.fxVersion, b.fxVersion);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.currentProgram, b.currentProgram);
    EXPECT_EQ(a.programName, b.programName);
    EXPECT_EQ(a.chunk, b.chunk);
}

TEST(PresetFile, ProgramsAndBanksReadBackAsWritten) {
    for (bool bank : {false, true}) {
        const PresetFile written = sample(bank);
        const std::vector<uint8_t> bytes = encodePresetFile(written);
        // The header takes 60 bytes for a program and 160 for a bank, so with this chunk the files
        // are 76 and 176 bytes long.
        EXPECT_EQ(bytes.size(), (bank ? 160u : 60u) + written.chunk.size());
        PresetFile read;
        std::string error;
        ASSERT_TRUE(decodePresetFile(bytes, read, error)) << error;
        expectSame(read, written);
    }
}

TEST(PresetFile, AProgramNameIsCutToTheTwentySevenBytesThatFit) {
    PresetFile written = sample(false);
    written.programName = std::string(40, 'x');
    PresetFile read;
    std::string error;
    ASSERT_TRUE(decodePresetFile(encodePresetFile(written), read, error)) << error;
    EXPECT_EQ(read.programName, std::string(27, 'x'));
}

TEST(PresetFile, RefusesWhatIsNotAChunkPresetOrIsCutShort) {
    const std::vector<uint8_t> program = encodePresetFile(sample(false));
    // Overwrites bytes of a valid program file from the given offset, leaving out the text's
    // terminator, so the length stays 76 and nothing else changes.
    auto with = [&](size_t at, const char* bytes) {
        std::vector<uint8_t> copy = program;
        for (size_t i = 0; bytes[i] != '\0'; ++i) copy[at + i] = static_cast<uint8_t>(bytes[i]);
        return copy;
    };
    // The cuts are placed around the header sizes. 58 bytes is two short of a program's header;
    // dropping the last byte keeps the header whole but leaves 15 of the chunk's 16 bytes.
    // Relabelled as a bank, the same 76 bytes no longer cover the 160 a bank's header needs.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "not a VST preset file (no CcnK header)"},
        {"another header", with(0, "RIFF"), "not a VST preset file (no CcnK header)"},
        {"parameter values", with(8, "FxCk"), "holds parameter values, not a state chunk (FxCk/FxBk)"},
        {"a bank of values", with(8, "FxBk"), "holds parameter values, not a state chunk (FxCk/FxBk)"},
        {"another kind", with(8, "FPCX"), "unknown preset kind"},
        {"cut in the header", std::vector<uint8_t>(program.begin(), program.begin() + 58), "the header is cut short"},
        {"cut in the chunk", std::vector<uint8_t>(program.begin(), program.end() - 1),
         "the chunk runs past the end of the file"},
        {"a bank cut after a program's header", with(8, "FBCh"), "the header is cut short"},
    };
    for (const auto& c : cases) {
        PresetFile read;
        std::string error;
        EXPECT_FALSE(decodePresetFile(c.bytes, read, error)) << c.what;
        // The exact text is compared, so a file refused for a different reason fails too.
        EXPECT_EQ(error, c.error) << c.what;
    }
}

}  // namespace

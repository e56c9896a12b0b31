/*
 * Converts between a PresetFile in memory and the big-endian bytes of a VST program or bank file
 * that carries a state chunk, and moves whole files between disk and memory. Both kinds share
 * their first 28 bytes, then differ up to the chunk size, so encoder and decoder each branch on
 * the bank flag and meet again at the chunk. Fallible functions return false and put the reason in
 * error.
 */
#include "tools/presets/PresetFile.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace presets {

namespace {

constexpr char kChunkMagic[] = "CcnK";
constexpr char kProgramMagic[] = "FPCh";
constexpr char kBankMagic[] = "FBCh";
// Formats with one float per parameter instead of a chunk.
constexpr char kProgramValuesMagic[] = "FxCk";
constexpr char kBankValuesMagic[] = "FxBk";
constexpr int32_t kProgramFormatVersion = 1;
// Version 2 of the bank format holds the current program's number.
constexpr int32_t kBankFormatVersion = 2;
constexpr size_t kProgramNameBytes = 28;
constexpr size_t kBankReservedBytes = 124;
// Bytes before the chunk size: magic, size, kind, version, id, plug-in
// version, count, then the program name or the current program and the
// reserved block.
constexpr size_t kProgramHeaderBytes = 28 + kProgramNameBytes;
// A program's chunk size thus stands at byte 56 and its chunk at 60; for a bank these are 156 and
// 160.
constexpr size_t kBankHeaderBytes = 32 + kBankReservedBytes;

// Writes four characters without the terminator.
void putMagic(std::vector<uint8_t>& out, const char* magic) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(magic[i]));
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The caller must have checked that four bytes exist from at on. Widening to uint32_t before the
// shift keeps a top byte of 0x80 or more from overflowing int.
uint32_t big32(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
}

bool magicAt(const std::vector<uint8_t>& bytes, size_t at, const char* magic) {
    return std::memcmp(bytes.data() + at, magic, 4) == 0;
}

}  // namespace

std::vector<uint8_t> encodePresetFile(const PresetFile& file) {
    std::vector<uint8_t> out;
    putMagic(out, kChunkMagic);
    putBig32(out, 0);  // the size, filled in at the end
    putMagic(out, file.bank ? kBankMagic : kProgramMagic);
    putBig32(out, static_cast<uint32_t>(file.bank ? kBankFormatVersion : kProgramFormatVersion));
    putBig32(out, static_cast<uint32_t>(file.fxId));
    putBig32(out, static_cast<uint32_t>(file.fxVersion));
    putBig32(out, static_cast<uint32_t>(file.count));
    if (file.bank) {
        putBig32(out, static_cast<uint32_t>(file.currentProgram));
        out.insert(out.end(), kBankReservedBytes, 0);
    } else {
        char name[kProgramNameBytes] = {};
        // At most 27 bytes are copied into the zeroed array, so a longer name is cut and a
        // terminator remains.
        std::memcpy(name, file.programName.data(), std::min(file.programName.size(), kProgramNameBytes - 1));
        out.insert(out.end(), name, name + kProgramNameBytes);
    }
    putBig32(out, static_cast<uint32_t>(file.chunk.size()));
    out.insert(out.end(), file.chunk.begin(), file.chunk.end());
    // The size counts neither the magic nor itself: a program with a 100-byte chunk takes 160
    // bytes and stores 152.
    const uint32_t byteSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(byteSize >> (24 - 8 * i));
    return out;
}

bool decodePresetFile(const std::vector<uint8_t>& bytes, PresetFile& file, std::string& error) {
    // Twelve bytes are enough to read the kind at offset 8 in the tests that follow.
    if (bytes.size() < 12 || !magicAt(bytes, 0, kChunkMagic)) {
        error = "not a VST preset file (no CcnK header)";
        return false;
    }
    if (magicAt(bytes, 8, kProgramValuesMagic) || magicAt(bytes, 8, kBankValuesMagic)) {
        error = "holds parameter values, not a state chunk (FxCk/FxBk)";
        return false;
    }
    const bool bank = magicAt(bytes, 8, kBankMagic);
    if (!bank && !magicAt(bytes, 8, kProgramMagic)) {
        error = "unknown preset kind";
        return false;
    }
    const size_t header = bank ? kBankHeaderBytes : kProgramHeaderBytes;
    // This must come before the chunk size is read, and it keeps the subtraction below from
    // wrapping around.
    if (bytes.size() < header + 4) {
        error = "the header is cut short";
        return false;
    }
    const uint32_t chunkSize = big32(bytes, header);
    // Comparing with what is left avoids a sum that could overflow. A 160-byte program file allows
    // up to 100 bytes of chunk; bytes after the chunk are ignored.
    if (chunkSize > bytes.size() - header - 4) {
        error = "the chunk runs past the end of the file";
        return false;
    }
    // Reset only after the last check, so a failed decode leaves the caller's file as it was, and
    // fields the kind lacks get their defaults.
    file = PresetFile{};
    file.bank = bank;
    file.fxId = static_cast<int32_t>(big32(bytes, 16));
    file.fxVersion = static_cast<int32_t>(big32(bytes, 20));
    file.count = static_cast<int32_t>(big32(bytes, 24));
    if (bank) {
        file.currentProgram = static_cast<int32_t>(big32(bytes, 28));
    } else {
        const char* name = reinterpret_cast<const char*>(bytes.data() + 28);
        // The name may fill all 28 bytes without a terminator, hence the bounded length.
        file.programName.assign(name, strnlen(name, kProgramNameBytes));
    }
    file.chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header + 4),
                      bytes.begin() + static_cast<std::ptrdiff_t>(header + 4 + chunkSize));
    return true;
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A file that cannot be opened leaves bytes untouched; a read error later leaves the part read
    // so far.
    bytes.clear();
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 at the end and on failure alike, so the stream is asked which it was before
    // it is closed.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) error = path + ": read error";
    return !failed;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose may change errno, so the reason for a short write is kept first.
    const int savedErrno = errno;
    // The close comes first in the test so that it happens even after a short write. Its result
    // counts too, since buffered bytes may fail only when flushed here.
    if (std::fclose(out) != 0 || !written) {
        error = path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    return true;
}

}  // namespace presets

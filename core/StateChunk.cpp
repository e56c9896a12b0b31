// The saved state: every parameter by id with its plain and normalised value,
// then the plug-in's own extra block. Little-endian on every platform.

#include <cmath>
#include <cstring>

#include "core/Plugin.h"

namespace mpc {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'P', 'C', 'P'};
constexpr uint32_t kFormatVersion = 2;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxIdLength = 255;

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

void appendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendU32(out, bits);
}

uint32_t readU32(const uint8_t* at) {
    uint8_t b[4];
    std::memcpy(b, at, sizeof b);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

float readFloat(const uint8_t* at) {
    const uint32_t bits = readU32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct ChunkEntry {
    const uint8_t* id;
    size_t idLength;
    float plain;
    float normalized;  // -1 when the format carries none
};

struct ChunkContents {
    std::vector<ChunkEntry> entries;
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
};

// Reads the whole chunk before anything is applied, so that a damaged chunk
// is refused as a whole. False when the chunk is not well-formed.
bool parseChunk(const uint8_t* bytes, size_t size, ChunkContents& contents) {
    if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    const uint32_t version = readU32(bytes + 4);
    const uint32_t count = readU32(bytes + 8);
    const bool hasNormalized = version >= 2;
    const size_t valueBytes = hasNormalized ? 8 : 4;
    size_t offset = kHeaderSize;
    for (uint32_t e = 0; e < count; ++e) {
        if (offset >= size) return false;
        const size_t idLength = bytes[offset];
        if (size - offset - 1 < idLength + valueBytes) return false;
        ChunkEntry entry;
        entry.id = bytes + offset + 1;
        entry.idLength = idLength;
        entry.plain = readFloat(entry.id + idLength);
        entry.normalized = hasNormalized ? readFloat(entry.id + idLength + 4) : -1.0f;
        contents.entries.push_back(entry);
        offset += 1 + idLength + valueBytes;
    }
    // A missing or empty extra block is fine; one that claims more than is there is not.
    if (size - offset >= 4) {
        const uint32_t extraSize = readU32(bytes + offset);
        if (extraSize != 0) {
            if (extraSize > size - offset - 4) return false;
            contents.extra = bytes + offset + 4;
            contents.extraSize = extraSize;
        }
    }
    return true;
}

// A saved id of the full 255 bytes may have been cut from a longer one.
bool idMatches(const std::string& id, const uint8_t* saved, size_t savedLength) {
    if (savedLength == kMaxIdLength ? id.size() < savedLength : id.size() != savedLength) return false;
    return std::memcmp(id.data(), saved, savedLength) == 0;
}

}  // namespace

const std::vector<uint8_t>& Plugin::getChunk() {
    const std::lock_guard<std::mutex> hold(hostLock);
    std::vector<uint8_t>& chunk = chunkBuffer.forThisThread();
    chunk.clear();
    for (uint8_t byte : kMagic) chunk.push_back(byte);
    appendU32(chunk, kFormatVersion);
    appendU32(chunk, static_cast<uint32_t>(numParameters()));
    for (int32_t i = 0; i < numParameters(); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        const size_t idLength = id.size() < kMaxIdLength ? id.size() : kMaxIdLength;
        chunk.push_back(static_cast<uint8_t>(idLength));
        chunk.insert(chunk.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength));
        // One read of the cell, so a host writing meanwhile cannot split the pair.
        const float normalized = getParameterNormalized(i);
        appendFloat(chunk, params[static_cast<size_t>(i)].toPlain(normalized));
        appendFloat(chunk, normalized);
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    appendU32(chunk, static_cast<uint32_t>(extra.size()));
    chunk.insert(chunk.end(), extra.begin(), extra.end());
    return chunk;
}

int32_t Plugin::setChunk(const void* data, intptr_t byteCount) {
    if (data == nullptr || byteCount < 0) return 0;
    const std::lock_guard<std::mutex> hold(hostLock);
    ChunkContents contents;
    if (!parseChunk(static_cast<const uint8_t*>(data), static_cast<size_t>(byteCount), contents)) return 0;

    const uint32_t mask = keepMask();
    for (const ChunkEntry& entry : contents.entries) {
        int32_t index = -1;
        for (int32_t i = 0; i < numParameters(); ++i) {
            if (idMatches(params[static_cast<size_t>(i)].id, entry.id, entry.idLength)) {
                index = i;
                break;
            }
        }
        if (index < 0 || isProtected(index, mask)) continue;
        // The normalised value is exact when it agrees with the plain one; otherwise
        // the plain value is fitted to the parameter's present range.
        const float q = entry.normalized;
        if (q >= 0.0f && q <= 1.0f && plainValuesAgree(entry.plain, params[static_cast<size_t>(index)].toPlain(q))) {
            setParameterNormalized(index, q);
        } else {
            setParameterPlain(index, entry.plain);
        }
    }
    if (contents.extra != nullptr) loadExtraState(contents.extra, contents.extraSize);
    requestReset();
    return 1;
}

}  // namespace mpc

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

// Where a chunk's parts lie. The entries are not collected: a chunk may
// declare millions, and a walk over the bytes costs nothing to hold.
struct ChunkLayout {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    bool hasNormalized = false;
    const uint8_t* extra = nullptr;
    uint32_t extraSize = 0;
};

size_t valueBytes(const ChunkLayout& layout) {
    return layout.hasNormalized ? 8 : 4;
}

ChunkEntry entryAt(const ChunkLayout& layout, size_t offset) {
    ChunkEntry entry;
    entry.id = layout.bytes + offset + 1;
    entry.idLength = layout.bytes[offset];
    entry.plain = readFloat(entry.id + entry.idLength);
    entry.normalized = layout.hasNormalized ? readFloat(entry.id + entry.idLength + 4) : -1.0f;
    return entry;
}

// Checks the whole chunk against its own sizes before anything is applied,
// so that a damaged chunk is refused as a whole. False when the chunk is not
// well-formed.
bool readLayout(const uint8_t* bytes, size_t size, ChunkLayout& layout) {
    if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    layout.bytes = bytes;
    layout.hasNormalized = readU32(bytes + 4) >= 2;
    layout.count = readU32(bytes + 8);
    // Every entry takes its length byte and its values at the least.
    if (layout.count > (size - kHeaderSize) / (1 + valueBytes(layout))) return false;
    size_t offset = kHeaderSize;
    for (uint32_t e = 0; e < layout.count; ++e) {
        if (offset >= size) return false;
        const size_t idLength = bytes[offset];
        if (size - offset - 1 < idLength + valueBytes(layout)) return false;
        offset += 1 + idLength + valueBytes(layout);
    }
    // A missing or empty extra block is fine; one that claims more than is there is not.
    if (size - offset >= 4) {
        const uint32_t extraSize = readU32(bytes + offset);
        if (extraSize != 0) {
            if (extraSize > size - offset - 4) return false;
            layout.extra = bytes + offset + 4;
            layout.extraSize = extraSize;
        }
    }
    return true;
}

// A saved id of the full 255 bytes may have been cut from a longer one.
bool idMatches(const std::string& id, const uint8_t* saved, size_t savedLength) {
    if (savedLength == kMaxIdLength ? id.size() < savedLength : id.size() != savedLength) return false;
    return std::memcmp(id.data(), saved, savedLength) == 0;
}

// The parameter a saved entry belongs to, or -1 where none has its id.
int32_t indexOfSaved(const std::vector<Parameter>& params, const ChunkEntry& entry) {
    for (size_t i = 0; i < params.size(); ++i) {
        if (idMatches(params[i].id, entry.id, entry.idLength)) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

const std::vector<uint8_t>& Plugin::getChunk() {
    const std::lock_guard<std::mutex> hold(hostLock);
    std::vector<uint8_t>& chunk = chunkBuffer.forThisThread();
    savedValues.resize(params.size());
    readValuesAtOneInstant(savedValues.data());
    chunk.clear();
    for (uint8_t byte : kMagic) chunk.push_back(byte);
    appendU32(chunk, kFormatVersion);
    appendU32(chunk, static_cast<uint32_t>(numParameters()));
    for (int32_t i = 0; i < numParameters(); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        const size_t idLength = id.size() < kMaxIdLength ? id.size() : kMaxIdLength;
        chunk.push_back(static_cast<uint8_t>(idLength));
        chunk.insert(chunk.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength));
        const float normalized = savedValues[static_cast<size_t>(i)];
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
    ChunkLayout layout;
    if (!readLayout(static_cast<const uint8_t*>(data), static_cast<size_t>(byteCount), layout)) return 0;

    const uint32_t mask = keepMask();
    size_t offset = kHeaderSize;
    for (uint32_t e = 0; e < layout.count; ++e) {
        const ChunkEntry entry = entryAt(layout, offset);
        offset += 1 + entry.idLength + valueBytes(layout);
        const int32_t index = indexOfSaved(params, entry);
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
    if (layout.extra != nullptr) loadExtraState(layout.extra, layout.extraSize);
    requestReset();
    return 1;
}

bool Plugin::chunkValues(const void* data, intptr_t byteCount, std::vector<float>& values) const {
    if (data == nullptr || byteCount < 0 || values.size() != params.size()) return false;
    ChunkLayout layout;
    if (!readLayout(static_cast<const uint8_t*>(data), static_cast<size_t>(byteCount), layout)) return false;

    uint32_t mask = 0;
    if (mpeEnabledParam >= 0) {
        const auto on = [&](int32_t index) {
            return index >= 0 && index < numParameters() &&
                   params[static_cast<size_t>(index)].toPlain(values[static_cast<size_t>(index)]) >= 0.5f;
        };
        mask = (on(keepParam1) ? 1u : 0u) | (on(keepParam2) ? 2u : 0u);
    }
    size_t offset = kHeaderSize;
    for (uint32_t e = 0; e < layout.count; ++e) {
        const ChunkEntry entry = entryAt(layout, offset);
        offset += 1 + entry.idLength + valueBytes(layout);
        const int32_t index = indexOfSaved(params, entry);
        if (index < 0 || isProtected(index, mask)) continue;
        const Parameter& parameter = params[static_cast<size_t>(index)];
        const float q = entry.normalized;
        float normalized = q;
        if (!(q >= 0.0f && q <= 1.0f && plainValuesAgree(entry.plain, parameter.toPlain(q)))) {
            if (std::isnan(entry.plain)) continue;
            normalized = parameter.toNormalized(entry.plain);
            if (std::isnan(normalized)) continue;
        }
        values[static_cast<size_t>(index)] = clampUnit(normalized);
    }
    return true;
}

}  // namespace mpc

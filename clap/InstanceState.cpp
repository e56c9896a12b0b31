// The state, the same bytes as the VST 2.4 module's chunk, through streams
// that may move any number of bytes a call; and the factory sounds loaded
// by name.

#include <cstring>
#include <vector>

#include "clap/FactorySounds.h"
#include "clap/Instance.h"

namespace mpc::clap {

namespace {

// A state beyond this is not one of ours.
constexpr uint64_t kMaxStateBytes = 16 * 1024 * 1024;
constexpr uint64_t kStatePiece = 4096;
// A stream that moves nothing this many times running has given up.
constexpr int kMaxIdleCalls = 64;

}  // namespace

bool Instance::save(const OutputStream* stream) {
    if (!onMain()) return false;
    OutputStream out;
    std::memcpy(&out, stream, sizeof out);
    if (out.write == nullptr) return false;
    try {
        const std::vector<uint8_t>& chunk = object->getChunk();
        uint64_t done = 0;
        int idle = 0;
        while (done < chunk.size()) {
            const uint64_t left = chunk.size() - done;
            const uint64_t piece = left < kStatePiece ? left : kStatePiece;
            const int64_t written = out.write(stream, chunk.data() + done, piece);
            if (written < 0 || static_cast<uint64_t>(written) > piece) return false;
            if (written == 0 && ++idle >= kMaxIdleCalls) return false;
            if (written > 0) idle = 0;
            done += static_cast<uint64_t>(written);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Read to the stream's end (or the bound) before anything is applied; the
// chunk reader checks the whole chunk before it sets a value, so damaged data
// changes nothing.
bool Instance::load(const InputStream* stream) {
    if (!onMain()) return false;
    InputStream in;
    std::memcpy(&in, stream, sizeof in);
    if (in.read == nullptr) return false;
    try {
        std::vector<uint8_t> bytes;
        uint8_t piece[kStatePiece];
        for (;;) {
            const int64_t got = in.read(stream, piece, kStatePiece);
            if (got < 0 || static_cast<uint64_t>(got) > kStatePiece) return false;
            if (got == 0) break;
            if (bytes.size() + static_cast<uint64_t>(got) > kMaxStateBytes) return false;
            bytes.insert(bytes.end(), piece, piece + got);
        }
        if (object->setChunk(bytes.data(), static_cast<intptr_t>(bytes.size())) == 0) return false;
    } catch (...) {
        return false;
    }
    tellHostValuesChanged();
    return true;
}

bool Instance::loadPreset(uint32_t locationKind, const char* location, const char* loadKey) {
    if (!onMain()) return false;
    const Sound* sound =
        locationKind == kPresetLocationPlugin && location == nullptr ? findFactorySound(loadKey) : nullptr;
    bool loaded = false;
    try {
        loaded = sound != nullptr && applySound(*object, *sound);
    } catch (...) {
        loaded = false;
    }
    if (hostPresetLoad != nullptr) {
        HostPresetLoad answer;
        std::memcpy(&answer, hostPresetLoad, sizeof answer);
        if (loaded && answer.loaded != nullptr) answer.loaded(host, locationKind, location, loadKey);
        if (!loaded && answer.onError != nullptr) {
            answer.onError(host, locationKind, location, loadKey, 0, "no such factory sound");
        }
    }
    if (loaded) tellHostValuesChanged();
    return loaded;
}

void Instance::tellHostValuesChanged() {
    if (hostParams == nullptr) return;
    HostParams params;
    std::memcpy(&params, hostParams, sizeof params);
    if (params.rescan != nullptr) params.rescan(host, kParamRescanValues);
}

}  // namespace mpc::clap

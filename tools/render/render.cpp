// A small offline host: loads TUNDRIX.so the way a host does, plays its step
// pattern against a running transport and writes the four outputs to a
// 32-bit float WAV file.
//
//   tundrix-render MODULE OUT.wav [bars] [bpm] [name=value ...]
//
// Parameters are given by id with a value as the host would type it
// ("ghost=Off", "pattern=Custom 16", "level=-3"); Ghost is switched off unless
// the command line says otherwise.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst/VstRecords.h"

namespace {

constexpr int kBlock = 512;
constexpr float kSampleRate = 48000.0f;

mpc::VstTimeInfo timeInfo{};

intptr_t hostCallback(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == mpc::audioMasterVersion) return mpc::kVstVersion;
    if (opcode == mpc::audioMasterGetTime) return reinterpret_cast<intptr_t>(&timeInfo);
    return 0;
}

void put32(std::FILE* file, uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

void put16(std::FILE* file, uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}

bool writeWav(const char* path, const std::vector<float>& interleaved, int channels, uint32_t rate) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, file);
    put32(file, 4 + 26 + 12 + 8 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 18);
    put16(file, 3);  // IEEE float
    put16(file, static_cast<uint16_t>(channels));
    put32(file, rate);
    put32(file, rate * static_cast<uint32_t>(channels) * 4);
    put16(file, static_cast<uint16_t>(channels * 4));
    put16(file, 32);
    put16(file, 0);  // no extension
    std::fwrite("fact", 1, 4, file);
    put32(file, 4);
    put32(file, static_cast<uint32_t>(interleaved.size() / static_cast<size_t>(channels)));
    std::fwrite("data", 1, 4, file);
    put32(file, dataBytes);
    for (float sample : interleaved) {
        uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        put32(file, bits);
    }
    return std::fclose(file) == 0;
}

intptr_t dispatch(mpc::EffectRecord* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float option = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

// Finds a parameter by its id in the plug-in's JSON self-description, whose
// parameter objects open with "index":N,"id":"ID".
int findParameter(mpc::EffectRecord* effect, const std::string& id) {
    const char* json = nullptr;
    if (dispatch(effect, mpc::effVendorSpecific, mpc::fourCharCode('M', 'P', 'c', 's'), 1, &json) <= 0 || !json) {
        return -1;
    }
    const std::string text = json;
    const size_t at = text.find(",\"id\":\"" + id + "\"");
    if (at == std::string::npos) return -1;
    const size_t index = text.rfind("\"index\":", at);
    return index == std::string::npos ? -1 : std::atoi(text.c_str() + index + 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODULE OUT.wav [bars] [bpm] [name=value ...]\n", argv[0]);
        return 2;
    }
    const int bars = argc > 3 ? std::atoi(argv[3]) : 4;
    const double bpm = argc > 4 ? std::atof(argv[4]) : 120.0;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    using EntryPoint = mpc::EffectRecord* (*)(mpc::HostCallback);
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
    mpc::EffectRecord* effect = entry ? entry(hostCallback) : nullptr;
    if (!effect || effect->magic != mpc::kEffectMagic) {
        std::fprintf(stderr, "%s gave no effect record\n", argv[1]);
        return 1;
    }

    dispatch(effect, mpc::effSetSampleRate, 0, 0, nullptr, kSampleRate);
    dispatch(effect, mpc::effSetBlockSize, 0, kBlock);
    char ghostOff[] = "Off";
    dispatch(effect, mpc::effString2Parameter, findParameter(effect, "ghost"), 0, ghostOff);
    for (int a = 5; a < argc; ++a) {
        std::string setting = argv[a];
        const size_t equals = setting.find('=');
        const int index = equals == std::string::npos ? -1 : findParameter(effect, setting.substr(0, equals));
        if (index < 0) {
            std::fprintf(stderr, "unknown parameter in %s\n", argv[a]);
            return 2;
        }
        std::string text = setting.substr(equals + 1);
        dispatch(effect, mpc::effString2Parameter, index, 0, &text[0]);
    }
    dispatch(effect, mpc::effMainsChanged, 0, 1);

    const int channels = effect->numOutputs;
    const long frames = static_cast<long>(bars * 4 * 60.0 / bpm * kSampleRate);
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(kBlock));
    std::vector<float*> outputs(static_cast<size_t>(channels));
    std::vector<float> interleaved;
    interleaved.reserve(static_cast<size_t>(frames * channels));

    timeInfo.sampleRate = kSampleRate;
    timeInfo.tempo = bpm;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = mpc::kVstTransportPlaying | mpc::kVstPpqPosValid | mpc::kVstTempoValid | mpc::kVstTimeSigValid;
    for (long start = 0; start < frames; start += kBlock) {
        const int count = static_cast<int>(frames - start < kBlock ? frames - start : kBlock);
        timeInfo.samplePos = static_cast<double>(start);
        timeInfo.ppqPos = static_cast<double>(start) * bpm / (60.0 * kSampleRate);
        for (int c = 0; c < channels; ++c) outputs[static_cast<size_t>(c)] = buffers[static_cast<size_t>(c)].data();
        effect->processReplacing(effect, nullptr, outputs.data(), count);
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                interleaved.push_back(buffers[static_cast<size_t>(c)][static_cast<size_t>(i)]);
        }
    }
    dispatch(effect, mpc::effMainsChanged, 0, 0);
    dispatch(effect, mpc::effClose);
    dlclose(library);

    if (!writeWav(argv[2], interleaved, channels, static_cast<uint32_t>(kSampleRate))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %ld frames, %d channels, %.0f Hz\n", argv[2], frames, channels, static_cast<double>(kSampleRate));
    return 0;
}

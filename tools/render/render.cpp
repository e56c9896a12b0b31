// A small offline host: loads TUNDRIX.so the way a host does, plays its step
// pattern against a running transport and writes the four outputs to a
// 32-bit float WAV file.
//
//   tundrix-render MODULE OUT.wav [bars] [bpm] [name=value ...]
//
// Parameters are given by id with a value as the host would type it
// ("ghost=Off", "pattern=Custom 16", "level=-3"); Ghost is switched off unless
// the command line says otherwise.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/ModuleHost.h"

namespace {

// Loads a module, sets it up through dispatcher calls, renders it block by block and writes the
// samples out as a hand-built WAV file. The order of the calls in main matters: sample rate, block
// size and parameters are set before the mains go on, and the mains go off once rendering ends.
// Module and instance live only inside the try block, so the samples are interleaved into an outer
// vector there and the file is written afterwards. Bad arguments exit with 2, failures with 1.
constexpr int kBlock = 512;
constexpr float kSampleRate = 48000.0f;

// Writes the lowest byte first whatever the machine's own byte order, as RIFF requires: 48000
// (0xBB80) becomes 80 BB 00 00.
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
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 26 for the format chunk (8 of
    // header, 18 of body), 12 for the fact chunk, 8 for the data header, then the samples.
    put32(file, 4 + 26 + 12 + 8 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 18);
    put16(file, 3);  // IEEE float
    put16(file, static_cast<uint16_t>(channels));
    put32(file, rate);
    // Bytes per second, then bytes per frame: four channels at 48000 Hz give 768000 and 16.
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
        // Copying the bits avoids a pointer cast that would break the aliasing rules, and lets
        // put32 fix the byte order.
        std::memcpy(&bits, &sample, 4);
        put32(file, bits);
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODULE OUT.wav [bars] [bpm] [name=value ...]\n", argv[0]);
        return 2;
    }
    const int bars = argc > 3 ? std::atoi(argv[3]) : 4;
    const double bpm = argc > 4 ? std::atof(argv[4]) : 120.0;
    int channels = 0;
    std::vector<float> interleaved;

    try {
        const host::Module module(argv[1]);
        host::ScriptedHost scripted;
        scripted.recordsRequests = false;
        host::Instance instance(module);
        if (instance.effect == nullptr || instance.effect->magic != mpc::kEffectMagic) {
            std::fprintf(stderr, "%s gave no effect record\n", argv[1]);
            return 1;
        }
        const host::Descriptor descriptor = instance.describe();
        instance.call(mpc::effSetSampleRate, 0, 0, nullptr, kSampleRate);
        instance.call(mpc::effSetBlockSize, 0, kBlock);
        instance.setParameterText(descriptor.find("ghost")->index, "Off");
        // Settings start at the fifth argument, so bars and bpm have to be given before them. A
        // parameter named twice ends up with its last value, and only the first '=' splits, so a
        // value may contain another.
        for (int a = 5; a < argc; ++a) {
            const std::string setting = argv[a];
            const size_t equals = setting.find('=');
            const host::ParameterInfo* p =
                equals == std::string::npos ? nullptr : descriptor.find(setting.substr(0, equals));
            if (p == nullptr) {
                std::fprintf(stderr, "unknown parameter in %s\n", argv[a]);
                return 2;
            }
            instance.setParameterText(p->index, setting.substr(equals + 1));
        }
        instance.call(mpc::effMainsChanged, 0, 1);

        // Bars are counted as four quarter notes: 4 bars at 120 bpm last 8 seconds, or 384000
        // frames. A fraction of a frame is cut off.
        const long frames = static_cast<long>(bars * 4 * 60.0 / bpm * kSampleRate);
        const auto whole = instance.render(frames, kBlock, [&](int64_t first) {
            // The position in quarter notes follows from the frame number, so the two cannot drift
            // apart: at 120 bpm, frame 24000 is quarter note 1.0.
            scripted.setTransport(true, bpm, static_cast<double>(first) * bpm / (60.0 * kSampleRate),
                                  static_cast<double>(first), kSampleRate);
        });
        instance.call(mpc::effMainsChanged, 0, 0);
        channels = static_cast<int>(whole.size());
        interleaved.reserve(static_cast<size_t>(frames * channels));
        for (long i = 0; i < frames; ++i) {
            // Rendering gives one array per channel, while WAV wants all channels of frame 0, then
            // all of frame 1.
            for (const auto& channel : whole) interleaved.push_back(channel[static_cast<size_t>(i)]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const long frames = static_cast<long>(interleaved.size()) / channels;

    if (!writeWav(argv[2], interleaved, channels, static_cast<uint32_t>(kSampleRate))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %ld frames, %d channels, %.0f Hz\n", argv[2], frames, channels, static_cast<double>(kSampleRate));
    return 0;
}

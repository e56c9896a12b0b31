// Plays the four-voice session of tundrix-scenario through the built VST 3
// bundle, as a host does, for an instruction counter to measure: each
// process call goes through tundrix_block_call, between the two marker
// functions, and the host's records are filled outside them.
//
//   tundrix-vst3-scenario BUNDLE four-voices-BLOCK FRAMES

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/host/Vst3Instance.h"

using namespace host::vst3;

extern "C" {
volatile int tundrix_marker = 0;
__attribute__((noinline)) void tundrix_block_begin() {
    tundrix_marker = 1;
}
__attribute__((noinline)) void tundrix_block_end() {
    tundrix_marker = 2;
}
__attribute__((noinline)) void tundrix_block_call(IAudioProcessor* processor, ProcessData* data) {
    tundrix_block_begin();
    processor->process(*data);
    tundrix_block_end();
}
}

int main(int argc, char** argv) {
    int block = 0;
    if (argc != 4 || std::sscanf(argv[2], "four-voices-%d", &block) != 1 || block <= 0) {
        std::fprintf(stderr, "usage: %s BUNDLE four-voices-BLOCK FRAMES\n", argv[0]);
        return 2;
    }
    const long frames = std::atol(argv[3]);
    constexpr double kSampleRate = 44100.0;
    constexpr ParamID kGhost = 2;
    constexpr ParamID kDecay = 6;

    try {
        const Vst3Module module(argv[1]);
        Vst3Instance instance(module);
        instance.start(kSampleRate, block);
        std::vector<float*> channels;
        for (auto& channel : instance.outputs) channels.push_back(channel.data());
        AudioBusBuffers buses[2] = {};
        for (int b = 0; b < 2; ++b) {
            buses[b].numChannels = 2;
            buses[b].channelBuffers32 = channels.data() + 2 * b;
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = block;
        data.numOutputs = 2;
        data.outputs = buses;
        data.inputParameterChanges = &instance.changes;
        data.inputEvents = &instance.events;
        data.processContext = &instance.context;
        // Ghost off, Decay at its top (200 %), in the first block.
        instance.changes.add(kGhost, 0, 0.0);
        instance.changes.add(kDecay, 0, 1.0);
        for (long start = 0; start < frames; start += block) {
            if (start < 4096 && start % 1024 == 0) instance.events.addNoteOn(0, 36, 100.0f / 127.0f);
            // Stopped, tempo, position and meter given, as tundrix-scenario's host.
            instance.setTransport(false, 120.0, 0.0, start);
            tundrix_block_call(instance.processor, &data);
            instance.changes.clear();
            instance.events.clear();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 2;
    }
    return 0;
}

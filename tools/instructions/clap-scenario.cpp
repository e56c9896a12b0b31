// Plays the four-voice session of tundrix-scenario through the built CLAP
// file, as a host does, for an instruction counter to measure: each process
// call goes through tundrix_block_call, between the two marker functions,
// and the host's records are filled outside them.
//
//   tundrix-clap-scenario FILE four-voices-BLOCK FRAMES

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "tools/host/ClapHost.h"

using namespace host::clap;

extern "C" {
volatile int tundrix_marker = 0;
__attribute__((noinline)) void tundrix_block_begin() {
    tundrix_marker = 1;
}
__attribute__((noinline)) void tundrix_block_end() {
    tundrix_marker = 2;
}
__attribute__((noinline)) void tundrix_block_call(const clap_plugin_t* plugin, const clap_process_t* process) {
    tundrix_block_begin();
    plugin->process(plugin, process);
    tundrix_block_end();
}
}

int main(int argc, char** argv) {
    int block = 0;
    if (argc != 4 || std::sscanf(argv[2], "four-voices-%d", &block) != 1 || block <= 0) {
        std::fprintf(stderr, "usage: %s FILE four-voices-BLOCK FRAMES\n", argv[0]);
        return 2;
    }
    const long frames = std::atol(argv[3]);
    constexpr double kSampleRate = 44100.0;
    constexpr uint32_t kGhost = 2;
    constexpr uint32_t kDecay = 6;

    try {
        const ClapModule module(argv[1]);
        ClapInstance instance(module);
        instance.start(kSampleRate, static_cast<uint32_t>(block));
        std::vector<float*> channels;
        for (auto& channel : instance.outputs) channels.push_back(channel.data());
        clap_audio_buffer_t ports[2] = {};
        for (int p = 0; p < 2; ++p) {
            ports[p].data32 = channels.data() + 2 * p;
            ports[p].channel_count = 2;
        }
        const clap_output_events_t out{nullptr,
                                       [](const clap_output_events_t*, const clap_event_header_t*) { return false; }};
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = static_cast<uint32_t>(block);
        process.audio_outputs = ports;
        process.audio_outputs_count = 2;
        process.in_events = instance.events.list();
        process.out_events = &out;
        // Ghost off, Decay at its top (200 %), in the first block.
        instance.events.addParam(0, kGhost, 0.0);
        instance.events.addParam(0, kDecay, 200.0);
        for (long start = 0; start < frames; start += block) {
            if (start < 4096 && start % 1024 == 0) instance.events.addNoteOn(0, 36, 100.0 / 127.0);
            // Stopped, tempo, position and meter given, as tundrix-scenario's host.
            clap_event_transport_t transport = transportAt(false, 120.0, 0.0, start / kSampleRate);
            process.transport = &transport;
            tundrix_block_call(instance.plugin, &process);
            instance.events.clear();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 2;
    }
    return 0;
}

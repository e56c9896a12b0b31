// Plays the four-voice session of tundrix-scenario on the instrument itself,
// linked in and called without any host format: each block is one pass of
// the framework's block runner, with the transport filled as plain
// constants, between the two marker functions. What a format's module costs
// beyond this, per block, is its adapter's share.
//
//   tundrix-direct-scenario four-voices-BLOCK FRAMES
//
// It uses only the plug-in's public operations, so that it can also be
// compiled against an older tree's libraries (tools/instructions/table --tree).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/BlockRunner.h"
#include "instrument/TUNDRIX.h"

namespace {

// As the VST 2.4 module fills it from tundrix-scenario's host: stopped,
// tempo, position and meter given.
class DirectHost final : public mpc::BlockHost {
public:
    void fillTransport(mpc::ProcessContext& context) override {
        context.hasTransport = true;
        context.tempoValid = true;
        context.ppqValid = true;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.samplePosition = samplePosition;
    }
    double samplePosition = 0.0;
};

}  // namespace

extern "C" {
volatile int tundrix_marker = 0;
__attribute__((noinline)) void tundrix_block_begin() {
    tundrix_marker = 1;
}
__attribute__((noinline)) void tundrix_block_end() {
    tundrix_marker = 2;
}
__attribute__((noinline)) void tundrix_block_call(mpc::Plugin* plugin, const mpc::Block* block, mpc::BlockHost* host) {
    tundrix_block_begin();
    mpc::runBlock(*plugin, *block, *host);
    tundrix_block_end();
}
}

int main(int argc, char** argv) {
    int block = 0;
    if (argc == 3 && std::sscanf(argv[1], "four-voices-%d", &block) == 1 && block > 0) {
    } else {
        std::fprintf(stderr, "usage: %s four-voices-BLOCK FRAMES\n", argv[0]);
        return 2;
    }
    const long frames = std::atol(argv[2]);
    constexpr double kSampleRate = 44100.0;

    tundrix::TUNDRIX plugin;
    plugin.setParameterPlain(tundrix::kGhost, 0.0f);
    plugin.setParameterPlain(tundrix::kDecay, 200.0f);
    plugin.setSampleRate(kSampleRate);
    plugin.setMaxBlockSize(block);
    plugin.activate();

    std::vector<std::vector<float>> channels(4, std::vector<float>(static_cast<size_t>(block)));
    float* outputs[4];
    for (int c = 0; c < 4; ++c) outputs[c] = channels[static_cast<size_t>(c)].data();
    DirectHost host;
    mpc::MidiMessage noteOn{};
    for (long start = 0; start < frames; start += block) {
        const bool note = start < 4096 && start % 1024 == 0;
        noteOn = mpc::MidiMessage{0, 0x90, 36, 100, 3};
        host.samplePosition = static_cast<double>(start);
        const mpc::Block parts{nullptr, outputs, block, &noteOn, note ? 1 : 0, 0};
        tundrix_block_call(&plugin, &parts, &host);
    }
    return 0;
}

#pragma once
// Drives TUNDRIX the way the block bridge does: a ProcessContext per block,
// built here with the host's transport and MIDI, run under flush-to-zero.

#include <cstdint>
#include <vector>

#include "core/FlushToZero.h"
#include "core/ProcessContext.h"
#include "instrument/TUNDRIX.h"

namespace render_harness {

struct Transport {
    bool playing = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;  // advances with the rendered frames while playing
};

inline mpc::MidiMessage noteOn(int32_t frame, uint8_t velocity, uint8_t channel = 0) {
    return {frame, static_cast<uint8_t>(0x90 | channel), 36, velocity, 3};
}

inline mpc::MidiMessage controlChange(int32_t frame, uint8_t controller, uint8_t channel = 0) {
    return {frame, static_cast<uint8_t>(0xB0 | channel), controller, 0, 3};
}

// One block into the given channels, as the bridge hands it over.
inline void renderBlock(tundrix::TUNDRIX& plugin, int32_t frames, const Transport& transport,
                        const std::vector<mpc::MidiMessage>& events, float** outputs, int32_t numOutputs) {
    mpc::FlushToZeroScope flushToZero;
    plugin.startBlock(frames);
    mpc::ProcessContext context{};
    context.inputs = nullptr;
    context.outputs = outputs;
    context.numInputs = 0;
    context.numOutputs = numOutputs;
    context.numFrames = frames;
    context.events = events.data();
    context.numEvents = static_cast<int32_t>(events.size());
    context.sampleRate = plugin.sampleRate();
    context.hasTransport = true;
    context.playing = transport.playing;
    context.tempoValid = true;
    context.ppqValid = transport.ppqValid;
    context.tempo = transport.tempo;
    context.ppqPosition = transport.ppqValid ? transport.ppqPosition : 0.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    plugin.process(context);
}

// A host session: renders runs of frames in blocks of a fixed size and keeps
// all four outputs end to end.
class Session {
public:
    explicit Session(tundrix::TUNDRIX& plugin) : plugin(plugin) {}

    // Event frames count from the start of this run.
    void run(int64_t frames, int32_t blockSize, const std::vector<mpc::MidiMessage>& events = {}) {
        for (int64_t start = 0; start < frames; start += blockSize) {
            const int32_t n = static_cast<int32_t>(frames - start < blockSize ? frames - start : blockSize);
            std::vector<mpc::MidiMessage> blockEvents;
            for (const mpc::MidiMessage& event : events) {
                if (event.frame >= start && event.frame < start + n) {
                    mpc::MidiMessage local = event;
                    local.frame = static_cast<int32_t>(event.frame - start);
                    blockEvents.push_back(local);
                }
            }
            block(n, blockEvents);
        }
    }

    void block(int32_t n, const std::vector<mpc::MidiMessage>& events = {}) {
        std::vector<float> channels[4];
        float* pointers[4];
        for (int c = 0; c < 4; ++c) {
            channels[c].assign(static_cast<size_t>(n), fill);
            pointers[c] = channels[c].data();
        }
        renderBlock(plugin, n, transport, events, pointers, 4);
        for (int c = 0; c < 4; ++c) out[c].insert(out[c].end(), channels[c].begin(), channels[c].end());
        if (transport.playing) transport.ppqPosition += n * transport.tempo / (60.0 * plugin.sampleRate());
    }

    // Hits seen on a pulse key channel: each pulse rises from 0 one sample
    // after its 64-sample delay, so a rising edge at n is a hit at n - 65.
    std::vector<int64_t> hits(int channel = 2) const {
        std::vector<int64_t> found;
        const std::vector<float>& key = out[channel];
        for (size_t n = 1; n < key.size(); ++n) {
            if (key[n] > 0.0f && key[n - 1] == 0.0f) found.push_back(static_cast<int64_t>(n) - 65);
        }
        return found;
    }

    tundrix::TUNDRIX& plugin;
    Transport transport;
    std::vector<float> out[4];
    float fill = 0.0f;  // what each block's channels hold before the plug-in runs
};

// A plug-in whose key pair carries the pulse at full level.
inline void usePulseKey(tundrix::TUNDRIX& plugin) {
    plugin.setParameterPlain(tundrix::kKeyKind, 1.0f);
    plugin.setParameterPlain(tundrix::kKeyLevel, 0.0f);
}

}  // namespace render_harness

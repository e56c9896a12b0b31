// Plays one fixed scenario through the built module, as a host does, for an
// instruction counter to measure: every host block call goes through
// tundrix_block_call, and inside it between the two marker functions, so a
// counter can take exactly the module's work and none of the host's.
//
//   tundrix-scenario MODULE SCENARIO FRAMES
//
// Counting FRAMES and 2 x FRAMES and taking the difference cancels the
// start-up; the scenarios keep the same work going for 2 x FRAMES.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/Instance.h"
#include "tools/host/Module.h"

// What a counter keys on; kept apart and out of line on purpose.
extern "C" {
volatile int tundrix_marker = 0;
__attribute__((noinline)) void tundrix_block_begin() {
    tundrix_marker = 1;
}
__attribute__((noinline)) void tundrix_block_end() {
    tundrix_marker = 2;
}
__attribute__((noinline)) void tundrix_block_call(mpc::EffectRecord* effect, float** outputs, int32_t frames) {
    tundrix_block_begin();
    effect->processReplacing(effect, nullptr, outputs, frames);
    tundrix_block_end();
}
}

namespace {

constexpr double kSampleRate = 44100.0;

mpc::VstTimeInfo timeInfo{};

intptr_t hostCallback(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == mpc::audioMasterVersion) return mpc::kVstVersion;
    if (opcode == mpc::audioMasterGetTime) return reinterpret_cast<intptr_t>(&timeInfo);
    return 0;
}

struct Scenario {
    const char* name;
    const char* description;
    int32_t block;
    bool ghostOff;
    bool longDecay;   // the voices outlast the measured frames
    int notes;        // note-ons, 1024 frames apart from the start
    bool custom16;    // every step of "Custom 16", transport playing at 400 BPM
    bool automation;  // Trigger flipped every 16 blocks, four controls moved every block
    bool reducing;    // W1 Threshold at -12 dB: the limiter reduces the gain all the time
};

const Scenario kScenarios[] = {
    {"idle-512", "idle: defaults, host stopped, no notes, block 512", 512, false, false, 0, false, false, false},
    {"idle-32", "idle, block 32", 32, false, false, 0, false, false, false},
    {"idle-16", "idle, block 16", 16, false, false, 0, false, false, false},
    {"voice", "one voice, Ghost off", 512, true, true, 1, false, false, false},
    {"four-voices", "four overlapping voices, Ghost off", 512, true, true, 4, false, false, false},
    {"four-voices-64", "four overlapping voices, Ghost off, block 64", 64, true, true, 4, false, false, false},
    {"four-voices-32", "four overlapping voices, Ghost off, block 32", 32, true, true, 4, false, false, false},
    {"four-voices-16", "four overlapping voices, Ghost off, block 16", 16, true, true, 4, false, false, false},
    {"four-voices-1", "four overlapping voices, Ghost off, block 1", 1, true, true, 4, false, false, false},
    {"reducing", "four overlapping voices, Ghost off, W1 Threshold -12 dB", 512, true, true, 4, false, false, true},
    {"custom16", "\"Custom 16\", every step on, 400 BPM", 512, true, false, 0, true, false, false},
    {"trigger", "Trigger every 16 blocks, four controls automated", 512, true, false, 0, false, true, false},
};

int32_t findParameter(host::Instance& instance, const char* name) {
    for (int32_t i = 0; i < instance.effect->numParams; ++i) {
        char text[256] = {};
        instance.call(mpc::effGetParamName, i, 0, text);
        if (std::strcmp(text, name) == 0) return i;
    }
    std::fprintf(stderr, "the module has no parameter \"%s\"\n", name);
    std::exit(2);
}

void setText(host::Instance& instance, const char* name, const char* value) {
    instance.setParameterText(findParameter(instance, name), value);
}

}  // namespace

int main(int argc, char** argv) {
    const Scenario* scenario = nullptr;
    if (argc == 4) {
        for (const Scenario& s : kScenarios) {
            if (std::strcmp(argv[2], s.name) == 0) scenario = &s;
        }
    }
    if (scenario == nullptr) {
        std::fprintf(stderr, "usage: %s MODULE SCENARIO FRAMES\nscenarios:\n", argv[0]);
        for (const Scenario& s : kScenarios) std::fprintf(stderr, "  %-15s %s\n", s.name, s.description);
        return 2;
    }
    const long frames = std::atol(argv[3]);

    const host::Module& module = host::processModule(argv[1]);
    host::Instance instance(module, &hostCallback);
    mpc::EffectRecord* effect = instance.effect;
    if (effect == nullptr) {
        std::fprintf(stderr, "%s made no instance\n", argv[1]);
        return 2;
    }
    instance.call(mpc::effOpen);
    const int32_t block = scenario->block;
    instance.call(mpc::effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
    instance.call(mpc::effSetBlockSize, 0, block);
    if (scenario->ghostOff) setText(instance, "Ghost", "Off");
    if (scenario->longDecay) setText(instance, "Decay", "200");
    if (scenario->reducing) setText(instance, "W1 Threshold", "-12");
    if (scenario->custom16) {
        setText(instance, "Pattern", "Custom 16");
        for (int step = 1; step <= 16; ++step) setText(instance, ("Step " + std::to_string(step)).c_str(), "On");
    }
    instance.call(mpc::effMainsChanged, 0, 1);

    timeInfo.sampleRate = kSampleRate;
    timeInfo.tempo = scenario->custom16 ? 400.0 : 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = mpc::kVstPpqPosValid | mpc::kVstTempoValid | mpc::kVstTimeSigValid |
                     (scenario->custom16 ? mpc::kVstTransportPlaying : 0);

    const int32_t trigger = findParameter(instance, "Trigger");
    const int32_t automated[] = {findParameter(instance, "Drive"), findParameter(instance, "Kick Level"),
                                 findParameter(instance, "Key Level"), findParameter(instance, "W1 Threshold")};

    std::vector<std::vector<float>> channels(static_cast<size_t>(effect->numOutputs),
                                             std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> outputs;
    for (std::vector<float>& channel : channels) outputs.push_back(channel.data());
    mpc::VstMidiEvent noteOn{};
    noteOn.type = mpc::kVstMidiType;
    noteOn.byteSize = sizeof noteOn;
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 36;
    noteOn.midiData[2] = 100;
    long blockIndex = 0;
    for (long start = 0; start < frames; start += block, ++blockIndex) {
        if (start < 1024L * scenario->notes && start % 1024 == 0) instance.sendMidi({noteOn});
        if (scenario->automation) {
            if (blockIndex % 16 == 0) effect->setParameter(effect, trigger, (blockIndex / 16) % 2 == 0 ? 1.0f : 0.0f);
            const float sweep = static_cast<float>(blockIndex % 64) / 64.0f;
            for (int32_t index : automated) effect->setParameter(effect, index, 0.25f + 0.5f * sweep);
        }
        timeInfo.samplePos = static_cast<double>(start);
        timeInfo.ppqPos = scenario->custom16 ? static_cast<double>(start) * timeInfo.tempo / (60.0 * kSampleRate) : 0.0;
        tundrix_block_call(effect, outputs.data(), block);
    }
    return 0;
}

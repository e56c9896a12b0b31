// The whole block road through the framework: the host's MIDI list taken in,
// the host's time asked for, the outputs cleared, process and the MIDI flush.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"
#include "vst/EntryPoint.h"
#include "vst/VstRecords.h"

namespace {

constexpr int kNotesPerBlock = 8;

mpc::VstTimeInfo stoppedTransport() {
    mpc::VstTimeInfo info;
    std::memset(&info, 0, sizeof info);
    info.sampleRate = 44100.0;
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags = mpc::kVstTempoValid | mpc::kVstPpqPosValid | mpc::kVstTimeSigValid;
    return info;
}

const mpc::VstTimeInfo hostTime = stoppedTransport();

intptr_t host(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == mpc::audioMasterVersion) return mpc::kVstVersion;
    if (opcode == mpc::audioMasterGetTime) return reinterpret_cast<intptr_t>(&hostTime);
    return 0;
}

// The host's list: a header whose pointer array runs on past its two slots.
struct NoteList {
    mpc::VstEvents header;
    mpc::VstEvent* more[kNotesPerBlock];
};

void processBlockWithNotes(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    mpc::EffectRecord* effect = mpc::createEffect(&host, &mpc::createPlugin);
    if (effect == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    mpc::Plugin& plugin = *static_cast<mpc::Plugin*>(effect->object);
    plugin.setParameterPlain(tundrix::kGhost, 0.0f);
    effect->dispatcher(effect, mpc::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, mpc::effSetBlockSize, 0, frames, nullptr, 0.0f);
    effect->dispatcher(effect, mpc::effMainsChanged, 0, 1, nullptr, 0.0f);

    mpc::VstMidiEvent notes[kNotesPerBlock];
    NoteList list;
    std::memset(&list, 0, sizeof list);
    list.header.numEvents = kNotesPerBlock;
    for (int k = 0; k < kNotesPerBlock; ++k) {
        std::memset(&notes[k], 0, sizeof notes[k]);
        notes[k].type = mpc::kVstMidiType;
        notes[k].byteSize = static_cast<int32_t>(sizeof(mpc::VstMidiEvent));
        notes[k].deltaFrames = (kNotesPerBlock - 1 - k) * frames / kNotesPerBlock;  // reversed: the sort works
        notes[k].midiData[0] = static_cast<char>(0x90);
        notes[k].midiData[1] = 36;
        notes[k].midiData[2] = static_cast<char>(64 + 8 * k);
    }
    mpc::VstEvent* pointers[kNotesPerBlock];
    for (int k = 0; k < kNotesPerBlock; ++k) pointers[k] = reinterpret_cast<mpc::VstEvent*>(&notes[k]);
    std::memcpy(reinterpret_cast<unsigned char*>(&list) + offsetof(mpc::VstEvents, events), pointers, sizeof pointers);

    std::vector<float> channels[4];
    float* outputs[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].assign(static_cast<size_t>(frames), 0.0f);
        outputs[c] = channels[c].data();
    }

    const uint64_t allocationsBefore = allocation::count.load();
    for (auto _ : state) {
        effect->dispatcher(effect, mpc::effProcessEvents, 0, 0, &list.header, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, frames);
        benchmark::DoNotOptimize(outputs[0][frames - 1]);
        benchmark::ClobberMemory();
    }
    if (allocation::count.load() != allocationsBefore) state.SkipWithError("the timed loop allocated");
    state.SetItemsProcessed(state.iterations() * frames);
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

BENCHMARK(processBlockWithNotes)->Arg(64)->Arg(512)->Arg(4096);

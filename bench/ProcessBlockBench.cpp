// The whole block road through the framework: the host's MIDI list taken in,
// the host's time asked for, the outputs cleared, process and the MIDI flush.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/EntryPoint.h"
#include "vst/abi/VstRecords.h"

namespace {

constexpr int kNotesPerBlock = 8;

// Drives an instance through its effect record, as a host would. The instance, the note list and
// the buffers are made before the timed loop, which then holds only the two calls a host makes per
// block.
void processBlockWithNotes(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    scripted.setTransport(false, 120.0, 0.0, 0.0, 44100.0);
    mpc::EffectRecord* effect = mpc::createEffect(&host::ScriptedHost::callback, &mpc::createPlugin);
    // Nothing has been made that needs closing yet, so this path may return early.
    if (effect == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    mpc::Plugin& plugin = *mpc::pluginOf(effect);
    plugin.setParameterPlain(tundrix::kGhost, 0.0f);
    effect->dispatcher(effect, mpc::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    // The same frame count is passed to processReplacing below, and it is set before the instance
    // is switched on.
    effect->dispatcher(effect, mpc::effSetBlockSize, 0, frames, nullptr, 0.0f);
    effect->dispatcher(effect, mpc::effMainsChanged, 0, 1, nullptr, 0.0f);

    host::EventList notes;
    // At 64 frames the offsets run 56, 48, down to 0, and the velocities 64 up to 120. Multiplying
    // before dividing keeps the spacing even, and every offset stays below the block size.
    for (int k = 0; k < kNotesPerBlock; ++k) {
        // Reversed, so that the sort works.
        notes.addMidi((kNotesPerBlock - 1 - k) * frames / kNotesPerBlock, 0x90, 36, static_cast<uint8_t>(64 + 8 * k));
    }
    // One list serves every iteration, so building it is not part of the time.
    mpc::VstEvents* list = notes.list();

    std::vector<float> channels[4];
    float* outputs[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].assign(static_cast<size_t>(frames), 0.0f);
        outputs[c] = channels[c].data();
    }

    // Taken once the instance, the list and the buffers exist, so that only allocations inside the
    // loop show up in the comparison.
    const uint64_t allocationsBefore = allocation::count.load();
    for (auto _ : state) {
        // The events go in before the audio call, so that they belong to the block rendered next.
        effect->dispatcher(effect, mpc::effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, frames);
        benchmark::DoNotOptimize(outputs[0][frames - 1]);
        benchmark::ClobberMemory();
    }
    // Reports the error without returning, so that the instance is still closed below.
    if (allocation::count.load() != allocationsBefore) state.SkipWithError("the timed loop allocated");
    state.SetItemsProcessed(state.iterations() * frames);
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

BENCHMARK(processBlockWithNotes)->Arg(64)->Arg(512)->Arg(4096);

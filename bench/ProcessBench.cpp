// TUNDRIX's process on its own: the clock playing at 120 BPM with a hit on
// every sixteenth, Ghost off, and the four voices sounding together.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/FlushToZero.h"
#include "core/ProcessContext.h"
#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"

namespace {

// The process context and the advance of the position both use this rate, so the clock moves
// exactly one block further per call.
constexpr double kSampleRate = 44100.0;
constexpr double kTempo = 120.0;
constexpr int kCustomPattern = 4;

// Everything up to the allocation count is setup, so the timed loop holds only process and the
// step of the song position. The benchmark's argument is the block size in frames.
void processPlaying(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    mpc::FlushToZeroScope flushToZero;
    tundrix::TUNDRIX plugin;
    plugin.setParameterPlain(tundrix::kGhost, 0.0f);
    plugin.setParameterPlain(tundrix::kPattern, static_cast<float>(kCustomPattern));
    plugin.setParameterPlain(tundrix::kDecay, 200.0f);
    for (int step = 0; step < tundrix::kNumSteps; ++step) {
        // Relies on the step parameters being numbered in a row from kStep1.
        plugin.setParameterPlain(static_cast<tundrix::Param>(tundrix::kStep1 + step), 1.0f);
    }
    plugin.setSampleRate(kSampleRate);
    plugin.setMaxBlockSize(frames);
    plugin.activate();
    // One trigger per voice, so that all of them sound before the first timed block.
    for (int voice = 0; voice < tundrix::kNumVoices; ++voice) plugin.triggerKick(1.0f);

    std::vector<float> channels[4];
    float* outputs[4];
    for (int c = 0; c < 4; ++c) {
        // Sized once here: the pointers in outputs stay valid only as long as the vectors are not
        // resized.
        channels[c].assign(static_cast<size_t>(frames), 0.0f);
        outputs[c] = channels[c].data();
    }
    mpc::ProcessContext context{};
    context.outputs = outputs;
    context.numOutputs = 4;
    context.numFrames = frames;
    context.sampleRate = kSampleRate;
    context.hasTransport = true;
    context.playing = true;
    context.tempoValid = true;
    context.ppqValid = true;
    context.tempo = kTempo;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    // Quarter notes per block: 512 frames give 512 * 120 / (60 * 44100), about 0.0232, so a
    // sixteenth (0.25) passes about every eleven blocks.
    const double ppqPerBlock = frames * kTempo / (60.0 * kSampleRate);

    // Read after the setup, whose own allocations are allowed.
    const uint64_t allocationsBefore = allocation::count.load();
    for (auto _ : state) {
        plugin.process(context);
        context.ppqPosition += ppqPerBlock;
        // Makes the output count as used, so that the compiler cannot drop the work that wrote it.
        benchmark::DoNotOptimize(outputs[0][frames - 1]);
        benchmark::ClobberMemory();
    }
    if (allocation::count.load() != allocationsBefore) state.SkipWithError("the timed loop allocated");
    int activeVoices = 0;
    // Looks at the voices after the last block: a run in which one had fallen silent would time
    // less work, and is reported as an error.
    for (const int32_t active : plugin.voices.active) activeVoices += active != 0 ? 1 : 0;
    if (activeVoices != tundrix::kNumVoices) state.SkipWithError("fewer than four voices were sounding");
    // Items are frames, so the rates of the three block sizes can be compared directly.
    state.SetItemsProcessed(state.iterations() * frames);
}

}  // namespace

BENCHMARK(processPlaying)->Arg(64)->Arg(512)->Arg(4096);

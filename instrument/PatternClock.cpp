// The step clock as the instrument runs it: synced to the host at each block,
// advanced at each sample (TUNDRIX::clockTick, inline in TUNDRIX.h).

#include "instrument/TUNDRIX.h"

namespace tundrix {

namespace {

constexpr double kOnStepStart = 0.000001;  // in sixteenths

}  // namespace

ClockBlock TUNDRIX::clockBlock(const mpc::ProcessContext& context, bool clockRuns) {
    ClockBlock block{clockRuns, 0.0, 0.0};
    if (!clockRuns) return block;
    block.clockTempo = limitClockTempo(context.tempo);
    if (block.clockTempo != incrementTempo || dspSampleRate != incrementRate) {
        incrementCached = clockIncrement(block.clockTempo, dspSampleRate);
        incrementTempo = block.clockTempo;
        incrementRate = dspSampleRate;
    }
    block.increment = incrementCached;
    return block;
}

bool TUNDRIX::enterStep(const StepLocation& where) {
    const bool wasNone = lastStep == kNoStep;
    lastStep = where.step;
    const bool customOn = plain(static_cast<Param>(kStep1 + customStepSlot(where.step))) >= 0.5f;
    const bool hit = patternHit(choiceIndex(kPattern), where.step, customOn);
    return hit && (!wasNone || std::fabs(where.sixteenths - where.stepStart) < kOnStepStart);
}

}  // namespace tundrix

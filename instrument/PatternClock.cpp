// The step clock as the instrument runs it: synced to the host at each block,
// advanced at each sample (TUNDRIX::clockTick, inline in TUNDRIX.h).

#include "instrument/TUNDRIX.h"

namespace tundrix {

namespace {

constexpr double kOnStepStart = 0.000001;        // in sixteenths
constexpr double kSurelyFits = 1099511627776.0;  // 2^40 quarter notes

}  // namespace

ClockBlock TUNDRIX::beginClockBlock(const mpc::ProcessContext& context) {
    ClockBlock block;
    block.autoClockActive = clockSwitchOn && context.playing;
    block.clockTempo = limitClockTempo(context.tempo);
    if (block.clockTempo != incrementTempo || dspSampleRate != incrementRate) {
        incrementCached = clockIncrement(block.clockTempo, dspSampleRate);
        incrementTempo = block.clockTempo;
        incrementRate = dspSampleRate;
    }
    block.increment = incrementCached;
    // A position whose step has no 64-bit number counts as no position;
    // below 2^40 quarter notes every position has one.
    if (context.ppqValid && (std::fabs(context.ppqPosition) < kSurelyFits || stepFits(context.ppqPosition))) {
        clockPosition = context.ppqPosition;
    }
    if (!block.autoClockActive) lastStep = kNoStep;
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

#pragma once
// The host that every VST 2.4 instance under test sees: one callback, and the
// time it answers, the same for both modules of a pair.

#include <cstdint>

#include "tools/compare/ModuleUnderTest.h"
#include "vst/abi/VstRecords.h"

namespace compare::vst2 {

intptr_t hostCallback(mpc::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float option);

// What audioMasterGetTime answers from now on: the transport at rate, or
// nothing when time is null. Each instance gets its own fresh copy before its
// block, so that what one writes into it cannot reach the other.
void answerTime(const Transport* time, double rate);

}  // namespace compare::vst2

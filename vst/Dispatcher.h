#pragma once
// The effect record's dispatcher: every host request besides parameter
// access and audio.

#include <cstdint>

#include "vst/abi/VstRecords.h"

namespace mpc {

intptr_t dispatch(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float option);

}  // namespace mpc

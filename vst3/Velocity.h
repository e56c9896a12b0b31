#pragma once
// The framework's note velocity rule, under the name this adapter uses.

#include "core/NoteVelocity.h"

namespace mpc::vst3 {

using mpc::midiVelocity;

}  // namespace mpc::vst3

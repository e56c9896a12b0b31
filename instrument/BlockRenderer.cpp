// prepare, reset and process: the signal side of TUNDRIX.

#include "instrument/TUNDRIX.h"

namespace tundrix {

void TUNDRIX::prepare(double sampleRate, int32_t) {
    dspSampleRate = sampleRate;
    reset();
}

void TUNDRIX::reset() {}

void TUNDRIX::process(const mpc::ProcessContext&) {}

}  // namespace tundrix

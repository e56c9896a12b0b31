#pragma once
// Says which session was running when a module crashed the process, so that
// it can be replayed alone; written with nothing but write(2), as a signal
// handler must be.

#include <cstdint>

namespace compare {

// Reports a crash from now on, then dies of the same signal.
void reportCrashes();
// The session running now on this process's thread.
void runningSession(uint64_t seed, uint64_t session);

}  // namespace compare

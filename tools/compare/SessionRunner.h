#pragma once
// Runs a range of sessions one after another in this process, each on a
// fresh pair of instances, and stops at the first difference.

#include <cstdint>

#include "tools/compare/ModuleUnderTest.h"

namespace compare {

struct Run {
    uint64_t seed = 1;
    uint64_t first = 0;
    uint64_t sessions = 100;
    uint64_t stride = 1;  // every stride-th session from first, for one of several jobs
    bool verbose = false;
};

// 0 when every session matched, 1 at the first difference (reported with the
// command line that replays it, program being this tool), 2 when a module
// refused an instance. Adds the frames rendered by each module to totalFrames.
int runSessions(const ModuleUnderTest& a, const ModuleUnderTest& b, const Run& run, const char* program,
                int64_t& totalFrames);

}  // namespace compare

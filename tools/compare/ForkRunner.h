#pragma once
// Runs the sessions of a run in several child processes, each taking every
// jobs-th one; the first child to find a difference ends the others. A crash
// in one child is that child's alone.

#include <cstdint>

#include "tools/compare/ModuleUnderTest.h"
#include "tools/compare/SessionRunner.h"

namespace compare {

// As runSessions; a child that dies counts as a refusal (2).
int runJobs(const ModuleUnderTest& a, const ModuleUnderTest& b, const Run& run, uint64_t jobs, const char* program,
            int64_t& totalFrames);

}  // namespace compare

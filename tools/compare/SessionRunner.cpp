/*
 * Plays the numbered sessions of a run in order, building a module pair and a session for each,
 * adding up rendered frames and turning the first mismatch into a replay command and a non-zero
 * return.
 */
#include "tools/compare/SessionRunner.h"

#include <cinttypes>
#include <cstdio>

#include "tools/compare/CrashReport.h"
#include "tools/compare/ModulePair.h"
#include "tools/compare/Session.h"

namespace compare {

int runSessions(const ModuleUnderTest& a, const ModuleUnderTest& b, const Run& run, const char* program,
                int64_t& totalFrames) {
    // sessions is the width of the range, not the number played: first 2, sessions 8 and stride 4
    // play 2 and 6.
    for (uint64_t s = run.first; s < run.first + run.sessions; s += run.stride) {
        if (run.verbose) std::printf("session %" PRIu64 "\n", s);
        std::fflush(stdout);
        runningSession(run.seed, s);
        ModulePair pair(a, b);
        if (!pair.ok()) {
            std::fprintf(stderr, "a module refused an instance\n");
            return 2;
        }
        Session session(sessionSeed(run.seed, s), pair, run.verbose);
        const SessionResult result = session.run();
        // Added before the check, so that a session that fails counts its frames too.
        totalFrames += result.frames;
        if (!result.same) {
            std::printf("DIFFERENT: seed %" PRIu64 " session %" PRIu64 ": %s\n", run.seed, s, result.what.c_str());
            std::printf("replay: %s %s %s --seed %" PRIu64 " --first %" PRIu64 " --sessions 1 --verbose\n", program,
                        a.path().c_str(), b.path().c_str(), run.seed, s);
            std::fflush(stdout);
            return 1;
        }
    }
    return 0;
}

}  // namespace compare

// Renders random host sessions through two builds of the module side by side
// and compares every output sample bit for bit. A change meant to keep the
// sound is proven by finding no difference over many sessions.
//
//   tundrix-compare MODULE_A MODULE_B [--sessions N] [--seed S] [--first K] [--jobs J] [--verbose]
//
// Session K of seed S is the same on every machine and in every run, so the
// first difference reported can be replayed alone with --first K --sessions 1.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/compare/CrashReport.h"
#include "tools/compare/ForkRunner.h"
#include "tools/compare/ModuleUnderTest.h"
#include "tools/compare/SessionRunner.h"

namespace {

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "usage: %s MODULE_A MODULE_B [--sessions N] [--seed S] [--first K] [--jobs J] [--verbose]\n",
                 program);
    std::exit(2);
}

uint64_t number(const char* text, const char* program) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0') usage(program);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    compare::Run run;
    uint64_t jobs = 1;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--verbose") {
            run.verbose = true;
        } else if ((arg == "--sessions" || arg == "--seed" || arg == "--first" || arg == "--jobs") && a + 1 < argc) {
            const uint64_t value = number(argv[++a], argv[0]);
            (arg == "--sessions" ? run.sessions
             : arg == "--seed"   ? run.seed
             : arg == "--first"  ? run.first
                                 : jobs) = value;
        } else if (arg.rfind("--", 0) == 0) {
            usage(argv[0]);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2 || jobs == 0) usage(argv[0]);

    std::unique_ptr<compare::ModuleUnderTest> modules[2];
    try {
        for (int m = 0; m < 2; ++m) modules[m] = compare::openModule(paths[m]);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }

    compare::reportCrashes();
    int64_t totalFrames = 0;
    const int code = jobs == 1 ? compare::runSessions(*modules[0], *modules[1], run, argv[0], totalFrames)
                               : compare::runJobs(*modules[0], *modules[1], run, jobs, argv[0], totalFrames);
    if (code != 0) return code;
    std::printf("same: %" PRIu64 " sessions (seed %" PRIu64 ", from %" PRIu64 "), %" PRId64 " frames each way\n",
                run.sessions, run.seed, run.first, totalFrames);
    return 0;
}

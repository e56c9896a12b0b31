/*
 * Remembers the seed and session now running in two globals, and on a crash signal prints both
 * before letting the same signal end the process. runningSession has to be called ahead of each
 * session, or the message names an earlier one.
 */
#include "tools/compare/CrashReport.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace compare {

namespace {

// The handler runs on the thread that set them, after the stores.
volatile uint64_t crashSeed = 0;
volatile uint64_t crashSession = 0;

void writeNumber(uint64_t value) {
    // The digits are stored lowest first and written from the back: 120 is kept as 0, 2, 1. The do
    // loop gives zero its one digit, and the largest 64-bit value needs 20 places.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 24);
    while (n > 0) {
        if (write(STDOUT_FILENO, &digits[--n], 1) != 1) return;
    }
}

void reportCrash(int signal) {
    const char text[] = "CRASHED: session ";
    if (write(STDOUT_FILENO, text, sizeof text - 1) < 0) _exit(3);
    writeNumber(crashSession);
    const char seedText[] = " of seed ";
    if (write(STDOUT_FILENO, seedText, sizeof seedText - 1) < 0) _exit(3);
    writeNumber(crashSeed);
    const char end[] = ", replay it with --first and --sessions 1\n";
    if (write(STDOUT_FILENO, end, sizeof end - 1) < 0) _exit(3);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void reportCrashes() {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, reportCrash);
}

void runningSession(uint64_t seed, uint64_t session) {
    crashSession = session;
    crashSeed = seed;
}

}  // namespace compare

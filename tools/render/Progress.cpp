/*
 * Rewrites one status line on standard error as the frame count grows, and erases it on
 * destruction if it was ever shown. Each write returns to the line's start and clears what
 * follows, so a shorter text leaves no remains.
 */
#include "tools/render/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace render {

namespace {
// A render shorter than this never shows a line; updates come no faster.
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(250);
}  // namespace

Progress::Progress(bool enabled, int64_t totalFrames, int sampleRate)
    : enabled_(enabled && isatty(STDERR_FILENO) == 1),
      total_(totalFrames),
      sampleRate_(sampleRate),
      start_(Clock::now()),
      last_(start_) {}

Progress::~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(int64_t frames) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < kQuietStart || now - last_ < kInterval) return;
    last_ = now;
    shown_ = true;
    const double seconds = static_cast<double>(frames) / sampleRate_;
    // Without a planned length there is nothing to divide by, so only the rendered seconds are
    // shown.
    if (total_ > 0) {
        std::fprintf(stderr, "\rrendering: %3.0f %% (%.0f s of %.0f s)\033[K", 100.0 * frames / total_, seconds,
                     static_cast<double>(total_) / sampleRate_);
    } else {
        std::fprintf(stderr, "\rrendering: %.0f s\033[K", seconds);
    }
    std::fflush(stderr);
}

}  // namespace render

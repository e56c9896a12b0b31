#pragma once
// A progress line on the terminal for renders that take more than a moment;
// nothing when standard error is not a terminal or the user asked for quiet.

#include <chrono>
#include <cstdint>

namespace render {

class Progress {
public:
    Progress(bool enabled, int64_t totalFrames, int sampleRate);
    ~Progress();
    void update(int64_t frames);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    int64_t total_;
    int sampleRate_;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace render

#pragma once
// The errors the renderer reports as one line before it exits: a failed
// render (status 1), a command line it cannot use (status 2), and a signal
// that ended the render (128 + the signal).

#include <stdexcept>

namespace render {

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Interrupted : RenderError {
    explicit Interrupted(int signal);
    int signal;
};

}  // namespace render

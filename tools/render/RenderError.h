#pragma once
// An error the renderer reports as one line before it exits non-zero.

#include <stdexcept>

namespace render {

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace render

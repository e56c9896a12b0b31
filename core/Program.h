#pragma once

#include <string>
#include <vector>

namespace mpc {

// A factory program: plain values in parameter order (may be shorter or
// longer than the parameter list).
struct Program {
    std::string name;
    std::vector<float> values;
};

}  // namespace mpc

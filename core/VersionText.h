#pragma once
// The plug-in's version number as the text hosts show: 1001 reads "1.0.1"
// (thousands, hundreds, then the last two digits).

#include <cstdint>
#include <string>

namespace mpc {

inline std::string versionText(int32_t version) {
    if (version < 0) version = 0;
    return std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) + "." +
           std::to_string(version % 100);
}

}  // namespace mpc

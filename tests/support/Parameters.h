#pragma once
// Parameters made for tests, and the bit patterns of a set of values.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "core/Plugin.h"

namespace testsupport {

// A parameter of the given range and shape, unnamed.
inline mpc::Parameter makeParameter(mpc::ParameterKind kind, float min, float max, float skew = 1.0f,
                                    bool log = false) {
    mpc::Parameter parameter;
    parameter.kind = kind;
    parameter.min = min;
    parameter.max = max;
    parameter.skew = skew;
    parameter.log = log;
    return parameter;
}

inline mpc::Parameter makeParameter(mpc::ParameterKind kind, const std::string& id, const std::string& name,
                                    const char* unit, float min, float max, float defaultValue) {
    mpc::Parameter parameter = makeParameter(kind, min, max);
    parameter.id = id;
    parameter.name = name;
    parameter.unit = unit;
    parameter.defaultValue = defaultValue;
    return parameter;
}

// A choice parameter of count entries named c0, c1, ...
inline mpc::Parameter makeChoices(int count) {
    mpc::Parameter parameter = makeParameter(mpc::ParameterKind::Choice, 0.0f, count > 0 ? count - 1.0f : 0.0f);
    for (int i = 0; i < count; ++i) parameter.choices.push_back("c" + std::to_string(i));
    return parameter;
}

// The bit pattern of each of count values, so that comparisons see signed
// zeros and NaNs too.
template <typename ValueAt>
std::vector<uint32_t> parameterBits(int32_t count, ValueAt valueAt) {
    std::vector<uint32_t> bits(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const float value = valueAt(i);
        std::memcpy(&bits[static_cast<size_t>(i)], &value, sizeof value);
    }
    return bits;
}

// Every cell of a plug-in.
inline std::vector<uint32_t> parameterBits(const mpc::Plugin& plugin) {
    return parameterBits(plugin.numParameters(), [&plugin](int32_t i) { return plugin.getParameterNormalized(i); });
}

}  // namespace testsupport

#pragma once
// A replay's pattern set in the VST 2.4 module as a host types its values,
// and the normalised values the module took, for the formats that are given
// values rather than texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HostGrid.h"
#include "tools/host/ModuleHost.h"

namespace hostgrid {

inline void applyTexts(host::Instance& vst, const Pattern& pattern) {
    const host::Descriptor description = vst.describe();
    for (const auto& [id, plain] : pattern.settings()) {
        const host::ParameterInfo* info = description.find(id);
        ASSERT_NE(info, nullptr) << id;
        const std::string text =
            info->isChoice() ? info->choices.at(static_cast<size_t>(plain)) : std::to_string(plain);
        ASSERT_EQ(vst.setParameterText(info->index, text), 1) << id << " " << text;
    }
}

// Every parameter's normalised value, by index.
inline std::vector<float> normalizedValues(const Pattern& pattern) {
    host::ScriptedHost scripted;
    host::Instance vst;
    applyTexts(vst, pattern);
    std::vector<float> values;
    for (int32_t i = 0; i < vst.effect->numParams; ++i) values.push_back(vst.getParameter(i));
    return values;
}

}  // namespace hostgrid

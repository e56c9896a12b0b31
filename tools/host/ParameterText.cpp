#include "tools/host/ParameterText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The whole text as a number in C notation, or false.
bool parseNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin && *end == '\0' && std::isfinite(value);
}

}  // namespace

std::string acceptedValues(const ParameterInfo& parameter) {
    if (parameter.isBool()) return "On or Off";
    if (parameter.isChoice()) {
        std::string list;
        for (const std::string& choice : parameter.choices) list += (list.empty() ? "" : ", ") + ("\"" + choice + "\"");
        return "one of " + list;
    }
    std::string range = number(parameter.min) + " to " + number(parameter.max);
    if (!parameter.unit.empty()) range += " " + parameter.unit;
    return range;
}

std::string setParameterText(Instance& instance, const ParameterInfo& parameter, const std::string& text) {
    const std::string refused = parameter.id + " does not take \"" + text + "\": it takes " + acceptedValues(parameter);
    if (instance.setParameterText(parameter.index, text) == 0) return refused;
    // The plug-in takes names of choices and switch words only as they are.
    const bool word = parameter.isChoice() ||
                      (parameter.isBool() && (text == "On" || text == "on" || text == "Off" || text == "off"));
    if (word) return "";
    double asked = 0.0;
    if (!parseNumber(text, asked)) return refused;
    const std::vector<float> plain = instance.plainValues();
    if (plain.size() <= static_cast<size_t>(parameter.index)) return "the plug-in does not report " + parameter.id;
    const double taken = plain[static_cast<size_t>(parameter.index)];
    // A value in range comes back up to float rounding; one outside was clamped.
    return std::fabs(taken - asked) <= (std::fabs(asked) + 1.0) * 1e-5 ? "" : refused;
}

}  // namespace host

/*
 * Turns a plain value into text, with the plug-in's own wording ahead of the parameter's default,
 * and reads text back by the parameter's kind, leaving plain untouched when it fails.
 */
#include "vst3/ParameterText.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mpc::vst3 {

namespace {

double parseCNumber(const char* text, char** end) {
    // Made once and kept; under a host locale with a decimal comma, strtod would stop "0.5" at the
    // point and give 0.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text, end);
    return strtod_l(text, end, cLocale);
}

}  // namespace

std::string textOfValue(Plugin& plugin, int32_t index, float plain) {
    std::string text;
    if (plugin.formatParameterValue(index, text, plain)) return text;
    return plugin.params[static_cast<size_t>(index)].defaultText(plain);
}

bool plainOfText(const Parameter& parameter, const std::string& text, float& plain) {
    if (parameter.kind == ParameterKind::Bool) {
        if (text == "On" || text == "on") {
            plain = 1.0f;
            return true;
        }
        if (text == "Off" || text == "off") {
            plain = 0.0f;
            return true;
        }
    }
    if (parameter.kind == ParameterKind::Choice) {
        for (size_t k = 0; k < parameter.choices.size(); ++k) {
            if (parameter.choices[k] == text) {
                plain = static_cast<float>(k);
                return true;
            }
        }
        return false;
    }
    // A switch whose text is neither On nor Off also lands here, so "1" works for it.
    char* end = nullptr;
    const double parsed = parseCNumber(text.c_str(), &end);
    if (end == text.c_str() || std::isnan(parsed)) return false;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // A double beyond float's range has no defined conversion, so 1e40 becomes the largest float.
    plain = static_cast<float>(parsed > kFloatMax ? kFloatMax : (parsed < -kFloatMax ? -kFloatMax : parsed));
    return true;
}

}  // namespace mpc::vst3

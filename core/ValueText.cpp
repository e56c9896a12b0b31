/*
 * Turns parameter values into text and text back into plain values. There are two readers: the one
 * for hosts ignores what follows a number and leaves the range to the parameter's clamp, while the
 * one for people refuses whatever does not fit and answers with a message built from acceptedText.
 * Both parse numbers through the same C-locale helper, and hostText writes numbers in a form the
 * host reader takes back. Neither reader touches its output value unless it succeeds.
 */
#include "core/ValueText.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mpc {

namespace {

// A number as C writes it ("-6.5"), also when the host has switched to a
// locale with decimal commas.
double parseCNumber(const char* text, char** end) {
    // Made once, on first use, and kept for later calls. If it cannot be made, strtod follows the
    // current locale instead.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text, end);
    return strtod_l(text, end, cLocale);
}

// ASCII letters only, whatever the locale; bytes of a multi-byte character pass unchanged and so
// must match exactly.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string number(double value) {
    char text[32];
    // Six significant digits hide float noise: 0.1f, about 0.100000001 as a double, prints as 0.1.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A decimal number in C notation and nothing else: no hexadecimal, no
// infinity, no NaN, which the C parser would also take.
bool isPlainNumber(const std::string& text) {
    // Checks characters, not their order: the caller passes only what the parser consumed, so the
    // form is already valid. "inf" and "0x10" fail on their letters.
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != '+' && c != '-' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return digit;
}

// A whole number from 0 to count - 1, as --list shows a choice's position.
bool position(const std::string& text, size_t count, size_t& index) {
    // Nine digits stay below 1,000,000,000, so value cannot overflow even a 32-bit size_t.
    if (text.empty() || text.size() > 9) return false;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    if (value >= count) return false;
    index = value;
    return true;
}

}  // namespace

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The text must not be null. A Bool given neither word falls through to the number parser, so "1"
// works and "ON" is refused; a Choice needs its exact name and takes no position.
bool hostValueFromText(const Parameter& parameter, const char* text, float& plain) {
    if (parameter.kind == ParameterKind::Bool) {
        if (std::strcmp(text, "On") == 0 || std::strcmp(text, "on") == 0) {
            plain = 1.0f;
            return true;
        }
        if (std::strcmp(text, "Off") == 0 || std::strcmp(text, "off") == 0) {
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
    char* end = nullptr;
    const double parsed = parseCNumber(text, &end);
    // An unmoved end means no number was found. Text after a number is ignored: "12 dB" reads as
    // 12.
    if (end == text || std::isnan(parsed)) return false;
    // Beyond float range the parameter's own clamp decides anyway.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    // Converting a double beyond float range is undefined, so it is bounded first; "1e300" and
    // infinity become the largest float.
    const double bounded = parsed > kFloatMax ? kFloatMax : (parsed < -kFloatMax ? -kFloatMax : parsed);
    plain = static_cast<float>(bounded);
    return true;
}

// Returns an empty string on success, otherwise the reason, worded to follow the parameter's name.
std::string personValueFromText(const Parameter& parameter, const std::string& text, float& plain) {
    const std::string refused = "does not take \"" + text + "\": it takes " + acceptedText(parameter);
    const std::string given = trimmed(text);
    if (parameter.kind == ParameterKind::Bool) {
        if (sameIgnoringCase(given, "on") || given == "1") return plain = 1.0f, "";
        if (sameIgnoringCase(given, "off") || given == "0") return plain = 0.0f, "";
        return refused;
    }
    if (parameter.kind == ParameterKind::Choice) {
        // Names are tried before positions: with choices "4", "2", "1", the text "2" selects
        // position 1, by name.
        for (size_t k = 0; k < parameter.choices.size(); ++k) {
            if (sameIgnoringCase(given, parameter.choices[k])) return plain = static_cast<float>(k), "";
        }
        size_t index = 0;
        if (position(given, parameter.choices.size(), index)) return plain = static_cast<float>(index), "";
        return refused;
    }
    char* end = nullptr;
    const double value = parseCNumber(given.c_str(), &end);
    // The parsed length splits number from unit: "-6.5 dB" uses four characters and leaves " dB".
    const size_t used = static_cast<size_t>(end - given.c_str());
    if (used == 0 || !isPlainNumber(given.substr(0, used)) || !std::isfinite(value)) return refused;
    const std::string unit = trimmed(given.substr(used));
    // The unit may be left out, but one that is given must match; a parameter without a unit takes
    // no trailing text.
    if (!unit.empty() && (parameter.unit.empty() || !sameIgnoringCase(unit, parameter.unit))) {
        return refused + (parameter.unit.empty() ? ", without a unit" : ", in " + parameter.unit);
    }
    // A parameter's min may lie above its max, so the bounds are put in order before the test.
    const double low = parameter.min < parameter.max ? parameter.min : parameter.max;
    const double high = parameter.min < parameter.max ? parameter.max : parameter.min;
    if (value < low || value > high) return refused;
    // "3.0" passes as whole; "2.5" is refused, not rounded.
    if (parameter.kind == ParameterKind::Int && value != std::round(value)) return refused + ", a whole number";
    plain = static_cast<float>(value);
    return "";
}

std::string acceptedText(const Parameter& parameter) {
    if (parameter.kind == ParameterKind::Bool) return "On or Off";
    if (parameter.kind == ParameterKind::Choice) {
        std::string list;
        for (const std::string& choice : parameter.choices) list += (list.empty() ? "" : ", ") + ("\"" + choice + "\"");
        // Returning here keeps size() - 1 below from wrapping on an empty list.
        if (parameter.choices.empty()) return "nothing";
        return "one of " + list + " (or 0 to " + std::to_string(parameter.choices.size() - 1) + ")";
    }
    std::string range = number(parameter.min) + " to " + number(parameter.max);
    if (!parameter.unit.empty()) range += " " + parameter.unit;
    return range;
}

std::string hostText(const Parameter& parameter, float plain) {
    if (parameter.kind == ParameterKind::Bool) return plain >= 0.5f ? "On" : "Off";
    if (parameter.kind == ParameterKind::Choice) {
        // Rounds to the nearest position, so 1.4 shows choice 1; a position outside the list is
        // written as a number instead.
        const long index = std::lround(plain);
        if (index >= 0 && static_cast<size_t>(index) < parameter.choices.size()) {
            return parameter.choices[static_cast<size_t>(index)];
        }
    }
    char text[32];
    // Nine significant digits are enough to bring any finite float back exactly when the text is
    // read again.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(plain));
    // The host reading is C notation whatever the caller's locale.
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == ',') *c = '.';
    }
    return text;
}

}  // namespace mpc

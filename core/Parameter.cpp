/*
 * Converts a control's value between the host's 0..1 and its plain unit, and turns plain values
 * into text. toPlain and toNormalized choose their curve by the same tests, kind first, then log,
 * then skew, so that each undoes the other up to rounding and clamping; a change to a curve in one
 * needs its inverse in the other. Choices are rounded by one shared helper, so the text names the
 * entry that the plain value selects.
 */
#include "core/Parameter.h"

#include <cmath>
#include <cstdio>

namespace mpc {

namespace {

// Rounds half away from zero to a whole-number choice index within [0, count - 1].
long choiceIndex(float position, size_t count) {
    // Needs count of at least 1, since an empty list would give -1; both callers rule that out
    // first.
    long index = std::lround(position);
    if (index < 0) index = 0;
    if (index > static_cast<long>(count) - 1) index = static_cast<long>(count) - 1;
    return index;
}

}  // namespace

float Parameter::toPlain(float normalized) const {
    const float t = clampUnit(normalized);
    switch (kind) {
        case ParameterKind::Int:
            return std::round(std::fma(t, max - min, min));
        case ParameterKind::Choice: {
            const size_t count = choices.size();
            if (count < 2) return 0.0f;
            // With four choices, 0.5 lands on 1.5 and rounds up to index 2.
            return static_cast<float>(choiceIndex(t * static_cast<float>(count - 1), count));
        }
        case ParameterKind::Bool:
            return t >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Float:
            break;
    }
    // Equal steps multiply by equal factors: from 20 to 20000, 0.5 gives about 632. Both ends must
    // be positive for the ratio and its logarithm to exist.
    if (log && min > 0.0f && max > 0.0f) return min * powf(max / min, t);
    if (skew == 1.0f) return std::fma(t, max - min, min);
    // A skew below 1 gives the low end more travel: with 0.5 on 0 to 100, the midpoint gives 25.
    return std::fma(max - min, powf(t, 1.0f / skew), min);
}

float Parameter::toNormalized(float plain) const {
    switch (kind) {
        case ParameterKind::Choice: {
            const size_t count = choices.size();
            if (count < 2) return 0.0f;
            return clampUnit(plain / static_cast<float>(count - 1));
        }
        case ParameterKind::Bool:
            return plain >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Float:
        case ParameterKind::Int:
            break;
    }
    // An empty range would divide by zero below.
    if (max == min) return 0.0f;
    // min may be the larger end. From 10 down to 0, a plain 7.5 gives -2.5 / -10 = 0.25.
    const float low = min < max ? min : max;
    const float high = min < max ? max : min;
    const float x = plain < low ? low : (plain > high ? high : plain);
    float t;
    if (kind == ParameterKind::Float && log && min > 0.0f && max > 0.0f) {
        t = logf(x / min) / logf(max / min);
    } else {
        t = (x - min) / (max - min);
        if (kind == ParameterKind::Float && skew != 1.0f) t = powf(t, skew);
    }
    return clampUnit(t);
}

std::string Parameter::defaultText(float plain) const {
    char buffer[64];
    switch (kind) {
        case ParameterKind::Int:
            std::snprintf(buffer, sizeof buffer, "%ld", std::lround(plain));
            return buffer;
        case ParameterKind::Choice:
            if (choices.empty()) return std::string();
            return choices[static_cast<size_t>(choiceIndex(plain, choices.size()))];
        case ParameterKind::Bool:
            return plain >= 0.5f ? "On" : "Off";
        case ParameterKind::Float:
            break;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), static_cast<double>(plain));
    // With two decimals, -0.001 prints as -0.00 and loses its sign, while -0.05 keeps it.
    std::string text = buffer;
    // A value that rounds to zero is never shown with a minus sign.
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace mpc

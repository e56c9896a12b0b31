// The parameters as the host lists, shows and sets them: ids are the
// parameter indices, values plain (in the parameter's unit, a choice's
// position, 0 or 1 for a switch).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "clap/Instance.h"
#include "clap/RemoteControls.h"
#include "core/ValueText.h"

namespace mpc::clap {

namespace {

void copyText(const std::string& text, char* out, size_t capacity) {
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// A stepped parameter has whole-number bounds.
uint32_t flagsOf(const Parameter& parameter) {
    uint32_t flags = parameter.automatable ? kParamIsAutomatable : 0u;
    if (parameter.kind == ParameterKind::Choice) flags |= kParamIsStepped | kParamIsEnum;
    if (parameter.kind == ParameterKind::Bool || parameter.kind == ParameterKind::Int) flags |= kParamIsStepped;
    return flags;
}

double lowest(const Parameter& parameter) {
    if (parameter.kind == ParameterKind::Bool || parameter.kind == ParameterKind::Choice) return 0.0;
    return parameter.min < parameter.max ? parameter.min : parameter.max;
}

double highest(const Parameter& parameter) {
    if (parameter.kind == ParameterKind::Bool) return 1.0;
    if (parameter.kind == ParameterKind::Choice) {
        return parameter.choices.size() < 2 ? 0.0 : static_cast<double>(parameter.choices.size() - 1);
    }
    return parameter.min < parameter.max ? parameter.max : parameter.min;
}

}  // namespace

uint32_t Instance::paramCount() const {
    return static_cast<uint32_t>(object->numParameters());
}

bool Instance::paramInfo(uint32_t index, ParamInfo* info) const {
    if (index >= paramCount()) return false;
    try {
        const Parameter& parameter = object->params[index];
        ParamInfo out{};
        out.id = index;
        out.flags = flagsOf(parameter);
        out.cookie = nullptr;
        copyText(parameter.name, out.name, sizeof out.name);
        copyText(moduleOf(parameter), out.module, sizeof out.module);
        out.minValue = lowest(parameter);
        out.maxValue = highest(parameter);
        out.defaultValue = parameter.toPlain(parameter.toNormalized(parameter.defaultValue));
        std::memcpy(info, &out, sizeof out);
        return true;
    } catch (...) {
        return false;
    }
}

bool Instance::paramValue(Id id, double* value) const {
    if (!isParameter(id)) return false;
    const double plain = object->getParameterPlain(static_cast<int32_t>(id));
    std::memcpy(value, &plain, sizeof plain);
    return true;
}

// The framework's display text and the parameter's unit after it, which the
// way back reads past.
bool Instance::valueToText(Id id, double value, char* buffer, uint32_t capacity) const {
    if (!isParameter(id) || std::isnan(value)) return false;
    try {
        const Parameter& parameter = object->params[id];
        const float plain = parameter.toPlain(parameter.toNormalized(static_cast<float>(value)));
        std::string text = object->parameterText(static_cast<int32_t>(id), plain);
        if (!parameter.unit.empty()) text += " " + parameter.unit;
        copyText(text, buffer, capacity);
        return true;
    } catch (...) {
        return false;
    }
}

bool Instance::textToValue(Id id, const char* text, double* value) const {
    if (!isParameter(id)) return false;
    try {
        const Parameter& parameter = object->params[id];
        float plain = 0.0f;
        if (!hostValueFromText(parameter, text, plain)) return false;
        // A number beyond the range is clamped; a stepped value snaps to its step.
        double taken = plain;
        if (parameter.kind == ParameterKind::Float) {
            taken = taken < lowest(parameter) ? lowest(parameter)
                                              : (taken > highest(parameter) ? highest(parameter) : taken);
        } else {
            taken = parameter.toPlain(parameter.toNormalized(plain));
        }
        if (std::isnan(taken)) return false;
        std::memcpy(value, &taken, sizeof taken);
        return true;
    } catch (...) {
        return false;
    }
}

// Inactive on the main thread, active on the audio thread between blocks:
// the values go into the cells as a block's would, at once.
void Instance::flush(const InputEvents* in, const OutputEvents* out) {
    if (!active.load() && !onMain()) return;
    editorEdits.send(out);
    // The values of one flush reach the cells as one change.
    const ChangeGroup group(*object);
    readEvents(in, 0, nullptr);
}

}  // namespace mpc::clap

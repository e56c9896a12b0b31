// The plug-in's parameter list and the setters every value change goes through.

#include <cmath>
#include <utility>

#include "core/Plugin.h"

namespace mpc {

// The new parameter's index is its position in params, and its cell sits at the same position in
// paramValues; the two lists must stay equally long, since the setters and getters check an index
// against params alone.
int32_t Plugin::addParameter(const Parameter& parameter) {
    // Room for the cell is made first, so that once params has grown the last push_back cannot
    // fail and leave a parameter without a cell.
    paramValues.reserve(paramValues.size() + 1);
    const float normalized = parameter.toNormalized(parameter.defaultValue);
    auto cell = std::make_unique<ParameterCell>(std::isnan(normalized) ? 0.0f : normalized);
    params.push_back(parameter);
    paramValues.push_back(std::move(cell));
    return static_cast<int32_t>(params.size()) - 1;
}

Parameter Plugin::makeChoiceParameter(const char* id, const char* name, std::vector<std::string>& choices,
                                      int32_t defaultIndex) {
    Parameter parameter;
    parameter.kind = ParameterKind::Choice;
    parameter.id = id;
    parameter.name = name;
    parameter.choices = std::move(choices);
    // A moved-from vector has unspecified contents; clearing it hands the caller an empty list to
    // fill for the next parameter.
    choices.clear();
    parameter.min = 0.0f;
    // Three choices give the range 0 to 2; with none, size() - 1 would wrap round to a huge
    // unsigned number.
    parameter.max = parameter.choices.empty() ? 0.0f : static_cast<float>(parameter.choices.size() - 1);
    parameter.defaultValue = static_cast<float>(defaultIndex);
    return parameter;
}

// Release order, so that a save that sees the value also sees the group of
// writes it belongs to begun.
void Plugin::storeNormalized(int32_t index, float normalized) {
    paramValues[static_cast<size_t>(index)]->store(normalized, std::memory_order_release);
    cellChanges.counted();
    // Called last, so an override that reads the cell finds the new value; the plain value it gets
    // is converted back from what was stored, not the caller's figure.
    parameterChanged(index, params[static_cast<size_t>(index)].toPlain(normalized));
}

// A NaN can neither be clamped nor ordered; it never reaches a cell.
void Plugin::setParameterNormalized(int32_t index, float value) {
    if (index < 0 || index >= numParameters() || std::isnan(value)) return;
    storeNormalized(index, clampUnit(value));
}

void Plugin::setParameterPlain(int32_t index, float plainValue) {
    if (index < 0 || index >= numParameters() || std::isnan(plainValue)) return;
    const float normalized = params[static_cast<size_t>(index)].toNormalized(plainValue);
    // Checked again because the conversion itself may yield a NaN from an ordinary number.
    if (std::isnan(normalized)) return;
    storeNormalized(index, clampUnit(normalized));
}

float Plugin::getParameterNormalized(int32_t index) const {
    if (index < 0 || index >= numParameters()) return 0.0f;
    return paramValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
}

void Plugin::readValuesAtOneInstant(float* values) const {
    cellChanges.readAtOneInstant([&] {
        // Acquire pairs with the release store in storeNormalized; values needs room for one float
        // per cell.
        for (size_t i = 0; i < paramValues.size(); ++i) values[i] = paramValues[i]->load(std::memory_order_acquire);
    });
}

float Plugin::getParameterPlain(int32_t index) const {
    // Needed besides the check in getParameterNormalized, because params is indexed here directly.
    if (index < 0 || index >= numParameters()) return 0.0f;
    return params[static_cast<size_t>(index)].toPlain(getParameterNormalized(index));
}

std::string Plugin::parameterText(int32_t index) {
    return parameterText(index, getParameterPlain(index));
}

std::string Plugin::parameterText(int32_t index, float plainValue) {
    std::string text;
    // Whatever the override wrote to text is dropped when it returns false.
    if (formatParameterValue(index, text, plainValue)) return text;
    return params[static_cast<size_t>(index)].defaultText(plainValue);
}

}  // namespace mpc

/*
 * Sets a parameter from typed text and confirms the result. The text is read into a plain value by
 * the rule from ruleParameter, written out again in host form, sent through the instance and
 * compared with the value read back. Each failure returns a message, and an empty string means
 * success.
 */
#include "tools/host/ParameterText.h"

#include <cmath>
#include <vector>

#include "core/ValueText.h"

namespace host {

mpc::Parameter ruleParameter(const ParameterInfo& parameter) {
    mpc::Parameter rule;
    // A kind that is none of choice, bool or int is treated as Float.
    rule.kind = parameter.isChoice()      ? mpc::ParameterKind::Choice
                : parameter.isBool()      ? mpc::ParameterKind::Bool
                : parameter.kind == "int" ? mpc::ParameterKind::Int
                                          : mpc::ParameterKind::Float;
    rule.id = parameter.id;
    rule.name = parameter.name;
    rule.unit = parameter.unit;
    rule.min = static_cast<float>(parameter.min);
    rule.max = static_cast<float>(parameter.max);
    rule.choices = parameter.choices;
    return rule;
}

std::string acceptedValues(const ParameterInfo& parameter) {
    return mpc::acceptedText(ruleParameter(parameter));
}

std::string setParameterText(Instance& instance, const ParameterInfo& parameter, const std::string& text) {
    const mpc::Parameter rule = ruleParameter(parameter);
    float plain = 0.0f;
    const std::string problem = mpc::personValueFromText(rule, text, plain);
    if (!problem.empty()) return parameter.id + " " + problem;
    const std::string refused = parameter.id + " does not take \"" + text + "\": the plug-in refused it";
    if (instance.setParameterText(parameter.index, mpc::hostText(rule, plain)) == 0) return refused;
    const std::vector<float> values = instance.plainValues();
    // plainValues is empty when the plug-in refuses the bulk read, so this check covers that case
    // as well as an index past the end.
    if (values.size() <= static_cast<size_t>(parameter.index)) return "the plug-in does not report " + parameter.id;
    // The tolerance grows with the value but never falls below 0.00001: for 1000 it is about 0.01.
    // A value the plug-in clamped or rounded further than that counts as refused.
    const double taken = values[static_cast<size_t>(parameter.index)];
    // The value comes back up to float rounding.
    return std::fabs(taken - plain) <= (std::fabs(plain) + 1.0) * 1e-5 ? "" : refused;
}

}  // namespace host

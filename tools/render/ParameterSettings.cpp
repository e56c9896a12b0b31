/*
 * Connects the command line's text with the plug-in's parameter descriptions, in both directions.
 * Going in, a setting is split into key and value, the key is looked up in the descriptor, and the
 * host helper applies the value and answers with a problem text that is empty on success. Going
 * out, the same descriptions are formatted into a table whose columns are measured before a line
 * is printed.
 */
#include "tools/render/ParameterSettings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/host/ParameterText.h"
#include "tools/render/RenderError.h"

namespace render {

namespace {

// %g keeps six significant digits and drops trailing zeros: 0.50 prints as 0.5, and 1234567 as
// 1.23457e+06.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// What --set takes, in words.
std::string takesText(const host::ParameterInfo& parameter) {
    // Choices are numbered from zero, so four of them read "0 to 3", matching the numbers
    // numberedChoices prints.
    if (parameter.isChoice()) return "a choice by name or 0 to " + std::to_string(parameter.choices.size() - 1);
    if (parameter.isBool()) return "On or Off";
    std::string range = number(parameter.min) + " to " + number(parameter.max);
    if (!parameter.unit.empty()) range += " " + parameter.unit;
    return range + (parameter.log ? " (log)" : "");
}

// Yields for instance "0 Sine, 1 Saw"; a parameter without choices gives an empty string and so a
// blank cell.
std::string numberedChoices(const host::ParameterInfo& parameter) {
    std::vector<std::string> items;
    for (size_t k = 0; k < parameter.choices.size(); ++k) {
        items.push_back(std::to_string(k) + " " + parameter.choices[k]);
    }
    return joined(items, ", ");
}

std::string defaultText(const host::ParameterInfo& parameter) {
    // A choice's default is stored as a number and rounded to its index. A negative one turns into
    // a huge size_t, fails the bounds test below and is printed as a plain number.
    const auto index = static_cast<size_t>(std::lround(parameter.defaultValue));
    if (parameter.isChoice() && index < parameter.choices.size()) return parameter.choices[index];
    if (parameter.isBool()) return parameter.defaultValue != 0.0 ? "On" : "Off";
    return number(parameter.defaultValue);
}

}  // namespace

void setParameter(host::Instance& instance, const host::ParameterInfo& parameter, const std::string& text) {
    const std::string problem = host::setParameterText(instance, parameter, text);
    if (!problem.empty()) throw RenderError(parameter.name + ": " + problem);
}

void applySetting(host::Instance& instance, const host::Descriptor& descriptor, const std::string& setting) {
    // The split is at the first equals sign, so a key cannot contain one but a value can: "a=b=c"
    // sets a to "b=c". "a=" passes on an empty value.
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) {
        throw UsageError("--set takes ID=VALUE or NAME=VALUE, not \"" + setting + "\"");
    }
    const std::string key = setting.substr(0, equals);
    const host::ParameterInfo* parameter = descriptor.find(key);
    if (parameter == nullptr) {
        std::vector<std::string> ids;
        for (const host::ParameterInfo& p : descriptor.params) ids.push_back(p.id);
        throw UsageError("no parameter \"" + key + "\": the ids are " + joined(ids, ", ") + " (--list tells more)");
    }
    // Calls the host helper directly rather than setParameter, because a bad value here is the
    // user's mistake and must surface as UsageError, not RenderError.
    const std::string problem = host::setParameterText(instance, *parameter, setting.substr(equals + 1));
    if (!problem.empty()) throw UsageError(parameter->name + ": " + problem);
}

void printParameterList(const host::Descriptor& descriptor, std::FILE* out) {
    const std::vector<std::string> heading = {"id", "name", "takes", "default", "choices"};
    std::vector<std::vector<std::string>> rows;
    for (const host::ParameterInfo& p : descriptor.params) {
        // The cells must stay in the order and number of the heading, since widths has one entry
        // per heading and is indexed by cell. Choices and switches get no unit.
        rows.push_back({p.id, p.name, takesText(p), defaultText(p) + (p.isChoice() || p.isBool() ? "" : " " + p.unit),
                        numberedChoices(p)});
    }
    // Each width starts at its title's length and grows to the longest cell, counted in bytes.
    // With a width of 6, "id" is padded by four spaces, so the bars line up.
    std::vector<size_t> widths;
    for (const std::string& title : heading) widths.push_back(title.size());
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    const auto printRow = [&](const std::vector<std::string>& row) {
        std::string line = "|";
        for (size_t c = 0; c < row.size(); ++c)
            line += " " + row[c] + std::string(widths[c] - row[c].size(), ' ') + " |";
        std::fprintf(out, "%s\n", line.c_str());
    };
    printRow(heading);
    std::vector<std::string> rule;
    // The line of dashes under the heading also makes the output a valid Markdown table.
    for (size_t width : widths) rule.push_back(std::string(width, '-'));
    printRow(rule);
    for (const auto& row : rows) printRow(row);
}

}  // namespace render

#pragma once
// The plug-in's own description of itself (the 'MPcs' JSON descriptor),
// read into plain records: its name and record fields and every parameter.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct ParameterInfo {
    int32_t index = 0;
    std::string id;
    std::string name;
    std::string unit;
    std::string kind;  // "float", "bool" or "choice"
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    double skew = 1.0;
    bool log = false;
    int decimals = 0;
    std::vector<std::string> choices;

    bool isChoice() const { return kind == "choice"; }
    bool isBool() const { return kind == "bool"; }
};

struct Descriptor {
    std::string name;
    std::string vendor;
    uint32_t uniqueId = 0;
    int32_t version = 0;
    bool isInstrument = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    std::vector<ParameterInfo> params;

    // Throws std::runtime_error when the text is not a descriptor.
    static Descriptor parse(const char* text, size_t length);
    // By id first, then by name, then either in any case; nullptr when none matches.
    const ParameterInfo* find(const std::string& idOrName) const;
};

}  // namespace host

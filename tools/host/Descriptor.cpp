/*
 * Turns the plug-in's JSON text into a Descriptor and looks parameters up in it. parse fills the
 * record field by field inside one try block, so bad syntax, a missing key or a string where a
 * number belongs all leave as the same std::runtime_error. find searches the parsed list and
 * returns a pointer into params, which holds only while the Descriptor lives and that vector is
 * unchanged.
 */
#include "tools/host/Descriptor.h"

#include <nlohmann/json.hpp>

#include "core/ValueText.h"

namespace host {

Descriptor Descriptor::parse(const char* text, size_t length) {
    try {
        // The text is taken as a range, so it needs no terminating zero.
        const nlohmann::json d = nlohmann::json::parse(text, text + length);
        Descriptor result;
        result.name = d.at("name").get<std::string>();
        result.vendor = d.at("vendor").get<std::string>();
        result.uniqueId = d.at("uniqueId").get<uint32_t>();
        result.version = d.at("version").get<int32_t>();
        result.isInstrument = d.at("isInstrument").get<bool>();
        result.numInputs = d.at("numInputs").get<int32_t>();
        result.numOutputs = d.at("numOutputs").get<int32_t>();
        for (const nlohmann::json& p : d.at("params")) {
            ParameterInfo info;
            info.index = p.at("index").get<int32_t>();
            info.id = p.at("id").get<std::string>();
            info.name = p.at("name").get<std::string>();
            info.unit = p.at("unit").get<std::string>();
            info.kind = p.at("kind").get<std::string>();
            info.min = p.at("min").get<double>();
            info.max = p.at("max").get<double>();
            info.defaultValue = p.at("default").get<double>();
            info.skew = p.at("skew").get<double>();
            info.log = p.at("log").get<bool>();
            info.decimals = p.at("decimals").get<int>();
            info.choices = p.at("choices").get<std::vector<std::string>>();
            result.params.push_back(std::move(info));
        }
        return result;
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("malformed descriptor: ") + error.what());
    }
}

const ParameterInfo* Descriptor::find(const std::string& idOrName) const {
    for (const ParameterInfo& p : params) {
        if (p.id == idOrName) return &p;
    }
    // Separate passes keep the ranking: an exact id late in the list beats an exact name early in
    // it. If parameter 0 is named "gain" and parameter 3 has the id "gain", find("gain") gives
    // parameter 3.
    for (const ParameterInfo& p : params) {
        if (p.name == idOrName) return &p;
    }
    // Here id and name rank equally, so the first parameter in list order wins.
    for (const ParameterInfo& p : params) {
        if (mpc::sameIgnoringCase(p.id, idOrName) || mpc::sameIgnoringCase(p.name, idOrName)) return &p;
    }
    return nullptr;
}

}  // namespace host

// The controller: the parameters as the host lists, shows and converts them.
// Ids are the parameter indices; the silence control follows the last.

#include <cmath>
#include <cstring>

#include "core/ValueText.h"
#include "vst3/Component.h"
#include "vst3/HostPointer.h"
#include "vst3/Utf16.h"

namespace mpc::vst3 {

namespace {

// A step count is the number of moves between values, not the number of values: an Int from 1 to
// 16 gives 15, a Choice of three gives 2. Float falls through to 0, which a VST 3 host reads as
// continuous. The fabs keeps the count positive when max lies below min.
int32_t stepCountOf(const Parameter& parameter) {
    switch (parameter.kind) {
        case ParameterKind::Int:
            return static_cast<int32_t>(std::lround(std::fabs(parameter.max - parameter.min)));
        case ParameterKind::Bool:
            return 1;
        case ParameterKind::Choice:
            // size() is unsigned, so taking 1 from an empty list would wrap to a huge number; a
            // list of one has nothing to step to either.
            return parameter.choices.size() < 2 ? 0 : static_cast<int32_t>(parameter.choices.size() - 1);
        case ParameterKind::Float:
            break;
    }
    return 0;
}

// Both callers turn NaN away first, so only real numbers are narrowed and clamped here.
float unitValue(ParamValue value) {
    return clampUnit(static_cast<float>(value));
}

}  // namespace

int32_t Component::getParameterCount() {
    return plugin->numParameters() + 1;
}

// An index equal to numParameters() is valid and means the silence control: with 10 parameters, 0
// to 9 are the plug-in's and 10 is the extra one. The record is filled locally and copied whole at
// the end, so a refused or failing call leaves the host's record as it was.
tresult Component::getParameterInfo(int32_t paramIndex, ParameterInfo& info) {
    if (isNullReference(&info) || paramIndex < 0 || paramIndex > plugin->numParameters()) return kInvalidArgument;
    try {
        ParameterInfo out{};
        if (paramIndex == plugin->numParameters()) {
            // Here the id differs from the index, so later calls for this control must be matched
            // against kSilenceParamId.
            out.id = kSilenceParamId;
            toUtf16("All Sound Off", out.title, 128);
            toUtf16("Silence", out.shortTitle, 128);
            out.stepCount = 1;
            out.flags = kIsHidden;
        } else {
            const Parameter& parameter = plugin->params[static_cast<size_t>(paramIndex)];
            out.id = static_cast<ParamID>(paramIndex);
            toUtf16(parameter.name, out.title, 128);
            toUtf16(parameter.name, out.shortTitle, 128);
            toUtf16(parameter.unit, out.units, 128);
            out.stepCount = stepCountOf(parameter);
            out.defaultNormalizedValue = parameter.toNormalized(parameter.defaultValue);
            out.flags =
                (parameter.automatable ? kCanAutomate : 0) | (parameter.kind == ParameterKind::Choice ? kIsList : 0);
        }
        out.unitId = kRootUnitId;
        std::memcpy(&info, &out, sizeof out);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The copy writes all 128 UTF-16 units, 256 bytes, however short the text, so the host's buffer
// must be a full String128. The silence control is refused, as isParameter covers only the
// plug-in's own ids.
tresult Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) {
    if (string == nullptr || std::isnan(valueNormalized)) return kInvalidArgument;
    if (!isParameter(id)) return kInvalidArgument;
    try {
        const int32_t index = static_cast<int32_t>(id);
        const float plain = plugin->params[id].toPlain(unitValue(valueNormalized));
        String128 text;
        toUtf16(plugin->parameterText(index, plain), text, 128);
        std::memcpy(string, text, sizeof text);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// Text becomes a plain value first and a normalized one second. Text that yields no usable number
// gives kResultFalse, and valueNormalized is written only on success.
tresult Component::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr || isNullReference(&valueNormalized) || !isParameter(id)) return kInvalidArgument;
    try {
        const Parameter& parameter = plugin->params[id];
        float plain = 0.0f;
        if (!hostValueFromText(parameter, fromUtf16(string, 128).c_str(), plain)) return kResultFalse;
        const float normalized = parameter.toNormalized(plain);
        if (std::isnan(normalized)) return kResultFalse;
        const ParamValue value = clampUnit(normalized);
        std::memcpy(&valueNormalized, &value, sizeof value);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// Other ids, the silence control's among them, have no unit: the value stands.
ParamValue Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    if (!isParameter(id) || std::isnan(valueNormalized)) return valueNormalized;
    return plugin->params[id].toPlain(unitValue(valueNormalized));
}

// There is no result code to refuse with, so a conversion that ends in NaN answers 0.0.
ParamValue Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (!isParameter(id) || std::isnan(plainValue)) return plainValue;
    const float normalized = plugin->params[id].toNormalized(static_cast<float>(plainValue));
    return std::isnan(normalized) ? 0.0 : clampUnit(normalized);
}

// The silence control lives in an atomic of the component, not among the plug-in's parameters, so
// it must be caught before isParameter; unknown ids read as 0.0.
ParamValue Component::getParamNormalized(ParamID id) {
    if (id == kSilenceParamId) return silenceValue.load();
    if (!isParameter(id)) return 0.0;
    return plugin->getParameterNormalized(static_cast<int32_t>(id));
}

// The host's own view of a value goes into the cell, as VST 2.4's setParameter.
tresult Component::setParamNormalized(ParamID id, ParamValue value) {
    // This must precede the clamp below: comparisons with NaN are false, so the clamp would store
    // it unchanged.
    if (std::isnan(value)) return kInvalidArgument;
    if (id == kSilenceParamId) {
        // Only the value is stored, 1.5 as 1.0 for instance. The All Sound Off message itself is
        // made in collectChanges, from the points that arrive with a block.
        silenceValue.store(value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value));
        return kResultOk;
    }
    if (!isParameter(id)) return kInvalidArgument;
    try {
        // The same call applyChanges makes during process, so the controller and the processor
        // write the same parameters.
        plugin->setParameterNormalized(static_cast<int32_t>(id), static_cast<float>(value));
    } catch (...) {
        return kInternalError;
    }
    return kResultOk;
}

}  // namespace mpc::vst3

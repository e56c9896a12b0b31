// The controller: the parameters as the host lists, shows and converts them,
// and its own view of their values. Ids are the parameter indices; the
// silence control and the program-change control follow the last.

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
    return plugin->numParameters() + (numSounds() > 0 ? 2 : 1);
}

int32_t Component::soundAt(ParamValue normalized) const {
    const int32_t last = numSounds() - 1;
    if (last <= 0 || !(normalized > 0.0)) return 0;
    if (normalized >= 1.0) return last;
    return static_cast<int32_t>(std::lround(normalized * last));
}

tresult Component::getParameterInfo(int32_t paramIndex, ParameterInfo& info) {
    if (isNullReference(&info) || paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
    try {
        ParameterInfo out{};
        if (paramIndex == plugin->numParameters()) {
            // Hidden from the host's lists, yet a control the host writes:
            // hosts keep only such controls and deliver the controllers
            // mapped to them.
            out.id = kSilenceParamId;
            toUtf16("All Sound Off", out.title, 128);
            toUtf16("Silence", out.shortTitle, 128);
            out.stepCount = 1;
            out.flags = kIsHidden | kCanAutomate;
        } else if (paramIndex > plugin->numParameters()) {
            out.id = kProgramParamId;
            toUtf16("Factory Sound", out.title, 128);
            toUtf16("Sound", out.shortTitle, 128);
            out.stepCount = numSounds() - 1;
            out.flags = kCanAutomate | kIsList | kIsProgramChange;
        } else {
            const Parameter& parameter = plugin->params[static_cast<size_t>(paramIndex)];
            out.id = static_cast<ParamID>(paramIndex);
            toUtf16(parameter.name, out.title, 128);
            toUtf16(parameter.name, out.shortTitle, 128);
            toUtf16(parameter.unit, out.units, 128);
            out.stepCount = stepCountOf(parameter);
            out.defaultNormalizedValue = parameter.toNormalized(parameter.defaultValue);
            // Every control can be automated: hosts leave out of their lists
            // the controls that cannot, and a control that fires on each
            // change (Trigger) fires on each automated change too.
            out.flags = kCanAutomate | (parameter.kind == ParameterKind::Choice ? kIsList : 0);
        }
        out.unitId = kRootUnitId;
        std::memcpy(&info, &out, sizeof out);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult Component::getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) {
    if (string == nullptr || std::isnan(valueNormalized)) return kInvalidArgument;
    const bool sound = id == kProgramParamId && numSounds() > 0;
    if (!isParameter(id) && !sound) return kInvalidArgument;
    try {
        String128 text;
        if (sound) {
            toUtf16(plugin->programs[static_cast<size_t>(soundAt(valueNormalized))].name, text, 128);
        } else {
            const float plain = plugin->params[id].toPlain(unitValue(valueNormalized));
            toUtf16(plugin->parameterText(static_cast<int32_t>(id), plain), text, 128);
        }
        std::memcpy(string, text, sizeof text);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult Component::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (string == nullptr || isNullReference(&valueNormalized)) return kInvalidArgument;
    if (id == kProgramParamId && numSounds() > 0) {
        try {
            const std::string name = fromUtf16(string, 128);
            for (int32_t k = 0; k < numSounds(); ++k) {
                if (!sameIgnoringCase(plugin->programs[static_cast<size_t>(k)].name, name)) continue;
                const ParamValue value = numSounds() > 1 ? static_cast<double>(k) / (numSounds() - 1) : 0.0;
                std::memcpy(&valueNormalized, &value, sizeof value);
                return kResultOk;
            }
            return kResultFalse;
        } catch (...) {
            return kInternalError;
        }
    }
    if (!isParameter(id)) return kInvalidArgument;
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

// A sound's plain value is its number; other ids, the silence control's among
// them, have no unit: the value stands.
ParamValue Component::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    if (std::isnan(valueNormalized)) return valueNormalized;
    if (id == kProgramParamId && numSounds() > 0) return soundAt(valueNormalized);
    if (!isParameter(id)) return valueNormalized;
    return plugin->params[id].toPlain(unitValue(valueNormalized));
}

ParamValue Component::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (std::isnan(plainValue)) return plainValue;
    if (id == kProgramParamId && numSounds() > 1) {
        const double last = numSounds() - 1;
        const double sound = std::round(plainValue < 0.0 ? 0.0 : (plainValue > last ? last : plainValue));
        return sound / last;
    }
    if (!isParameter(id)) return plainValue;
    const float normalized = plugin->params[id].toNormalized(static_cast<float>(plainValue));
    return std::isnan(normalized) ? 0.0 : clampUnit(normalized);
}

ParamValue Component::getParamNormalized(ParamID id) {
    if (id == kSilenceParamId) return shownSilence.load();
    if (id == kProgramParamId) return shownSound.load();
    if (!isParameter(id)) return 0.0;
    return shown[id].load();
}

// The host's own view of a value; the processor hears of it through the
// change queues. Selecting a factory sound brings the other values in view
// in line at once; the host hears of them from the processor, in the output
// changes of the block that loads the sound. It is not told from in here:
// a host may hold its own lock around this call and take the same lock in
// restartComponent, as Ardour 7 does when it loads a preset.
tresult Component::setParamNormalized(ParamID id, ParamValue value) {
    if (std::isnan(value)) return kInvalidArgument;
    const double clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    if (id == kSilenceParamId) {
        shownSilence.store(clamped);
    } else if (id == kProgramParamId && numSounds() > 0) {
        shownSound.store(clamped);
        showSound(soundAt(clamped));
    } else if (isParameter(id)) {
        shown[id].store(clamped);
    } else {
        return kInvalidArgument;
    }
    shownChanges.fetch_add(1, std::memory_order_release);
    return kResultOk;
}

// The values the sound leaves in the cells when the processor loads it.
void Component::showSound(int32_t sound) {
    const std::vector<float>& values = plugin->programs[static_cast<size_t>(sound)].values;
    for (int32_t i = 0; i < plugin->numParameters() && static_cast<size_t>(i) < values.size(); ++i) {
        const float normalized = plugin->params[static_cast<size_t>(i)].toNormalized(values[static_cast<size_t>(i)]);
        if (!std::isnan(normalized)) shown[i].store(clampUnit(normalized));
    }
}

}  // namespace mpc::vst3

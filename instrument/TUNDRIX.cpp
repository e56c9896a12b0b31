// The instrument as the host sees it: identity and the 32 parameters.

#include "instrument/TUNDRIX.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tundrix {

namespace {

mpc::Parameter floatParameter(const char* id, const char* name, const char* unit, float min, float max,
                              float defaultValue, int32_t decimals) {
    mpc::Parameter parameter;
    parameter.kind = mpc::ParameterKind::Float;
    parameter.id = id;
    parameter.name = name;
    parameter.unit = unit;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    parameter.decimals = decimals;
    return parameter;
}

mpc::Parameter boolParameter(const std::string& id, const std::string& name, bool on) {
    mpc::Parameter parameter;
    parameter.kind = mpc::ParameterKind::Bool;
    parameter.id = id;
    parameter.name = name;
    parameter.defaultValue = on ? 1.0f : 0.0f;
    return parameter;
}

mpc::Parameter choiceParameter(const char* id, const char* name, std::vector<std::string> choices) {
    return mpc::Plugin::makeChoiceParameter(id, name, choices, 0);
}

}  // namespace

TUNDRIX::TUNDRIX() {
    name = "TUNDRIX";
    vendor = "Vazuved";
    uniqueId = kUniqueId;
    version = 1001;
    isInstrument = true;
    numInputs = 0;
    numOutputs = 4;
    latency = kLookahead;

    addParameter(floatParameter("level", "Kick Level", "dB", -40.0f, 6.0f, -9.0f, 1));
    addParameter(choiceParameter("kick", "Kick",
                                 {"808 Soft Sub", "808 Deep", "808 Tight", "808 Long", "808 Driven", "909 Classic",
                                  "909 Punch", "909 Deep", "909 Hard", "909 Snap"}));
    addParameter(boolParameter("ghost", "Ghost", true));
    addParameter(boolParameter("clock", "Auto Clock", true));
    addParameter(choiceParameter("pattern", "Pattern", {"Four Floor", "Offbeat", "Half Time", "Eighths", "Custom 16"}));
    addParameter(floatParameter("tune", "Tune", "st", -12.0f, 12.0f, 0.0f, 1));
    addParameter(floatParameter("decay", "Decay", "%", 30.0f, 200.0f, 100.0f, 0));
    addParameter(floatParameter("click", "Click", "%", 0.0f, 100.0f, 35.0f, 0));
    addParameter(floatParameter("drive", "Drive", "%", 0.0f, 100.0f, 12.0f, 0));
    addParameter(floatParameter("keylevel", "Key Level", "dB", -24.0f, 0.0f, -6.0f, 1));
    addParameter(choiceParameter("keykind", "Key Signal", {"Kick", "Pulse"}));
    addParameter(floatParameter("threshold", "W1 Threshold", "dB", -24.0f, 0.0f, 0.0f, 1));
    addParameter(floatParameter("ceiling", "W1 Ceiling", "dB", -12.0f, 0.0f, -1.0f, 1));
    mpc::Parameter release = floatParameter("release", "W1 Release", "ms", 10.0f, 1000.0f, 120.0f, 0);
    release.log = true;
    addParameter(release);
    addParameter(floatParameter("swing", "Swing", "%", 50.0f, 75.0f, 50.0f, 0));
    mpc::Parameter audition = boolParameter("audition", "Trigger", false);
    audition.automatable = false;
    addParameter(audition);

    // One hit on every beat of a 16-step bar.
    for (int step = 1; step <= kNumSteps; ++step) {
        addParameter(boolParameter("step" + std::to_string(step), "Step " + std::to_string(step), (step - 1) % 4 == 0));
    }

    // The longest hit: the slowest model at the largest Decay, from its onset
    // until its envelope falls below the level where a voice ends (60 dB per
    // decay time).
    float slowest = 0.0f;
    for (const KickModel& model : kickModels) slowest = std::max(slowest, model.decayMs);
    const double decaySeconds = 0.001 * slowest * params[kDecay].max / 100.0;
    tailSeconds = decaySeconds * std::log(1.0 / kVoiceEndLevel) / std::log(1000.0);
}

}  // namespace tundrix

mpc::Plugin* mpc::createPlugin() {
    return new tundrix::TUNDRIX();
}

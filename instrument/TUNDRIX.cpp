// The instrument as the host sees it: identity and the 32 parameters.

#include "instrument/TUNDRIX.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tundrix {

namespace {

// The range and default are plain values in the parameter's own unit, such as -9 in -40 to 6 dB,
// not normalized 0 to 1 values; toPlain maps the normalized cell back to this range when the
// signal code reads it.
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

// Takes std::string because the step toggles build their ids at run time. The default is exactly 1
// or 0, and isOn reads 0.5 and above as on.
mpc::Parameter boolParameter(const std::string& id, const std::string& name, bool on) {
    mpc::Parameter parameter;
    parameter.kind = mpc::ParameterKind::Bool;
    parameter.id = id;
    parameter.name = name;
    parameter.defaultValue = on ? 1.0f : 0.0f;
    return parameter;
}

// A choice is read back as its position in this list, rounded by choiceIndex, so the order of the
// entries is part of their meaning.
mpc::Parameter choiceParameter(const char* id, const char* name, std::vector<std::string> choices) {
    return mpc::Plugin::makeChoiceParameter(id, name, choices, 0);
}

// Works on its own copy and returns it, so it can wrap a builder inside an addParameter call; the
// caller's parameter stays without the text.
mpc::Parameter described(mpc::Parameter parameter, const char* description) {
    parameter.description = description;
    return parameter;
}

}  // namespace

TUNDRIX::TUNDRIX() {
    name = "TUNDRIX";
    vendor = "Vazuved";
    description =
        "A kick-drum instrument: ten 808 and 909 models shaped by Tune, Decay, Click and Drive, a step pattern "
        "that follows the host's transport, a lookahead limiter on the main pair and a side-chain key pair.";
    uniqueId = kUniqueId;
    version = 1001;
    isInstrument = true;
    numInputs = 0;
    // Must equal the channels of the two buses below, 2 + 2.
    numOutputs = 4;
    // Outputs 1 and 2 the kick, 3 and 4 the side-chain key.
    addOutputBus("Main", 2, true);
    // Main before Key, because kMainBus and kKeyBus are 0 and 1 in this order.
    addOutputBus("Key", 2, false);
    bothBuses = busChannels(kMainBus) | busChannels(kKeyBus);
    writesEveryOutput = true;
    // The limiter looks 64 samples ahead, so its output comes that much late; the key delay line
    // has the same length.
    latency = kLookahead;
    // Points into this object, so it is valid only while the instance lives.
    editorData = &meters;

    // The calls from here on must follow the order of the Param enum, which the signal code uses
    // as indices into params and paramValues. Inserting or moving one without changing the enum
    // makes every later read hit the wrong parameter.
    addParameter(
        described(floatParameter("level", "Kick Level", "dB", -40.0f, 6.0f, -9.0f, 1),
                  "The kick's level on the main pair (outputs 1 and 2), before the W1 limiter; glides over 5 ms."));
    std::vector<std::string> models;
    for (const KickModel& model : kickModels) models.emplace_back(model.name);
    addParameter(described(choiceParameter("kick", "Kick", models),
                           "The model a hit plays: five 808 and five 909 kicks. Takes effect at the next hit."));
    addParameter(
        described(boolParameter("ghost", "Ghost", true),
                  "On mutes the main pair while the key pair goes on, so that the plug-in only drives side-chains."));
    addParameter(described(
        boolParameter("clock", "Auto Clock", true),
        "On: while the host plays, the step pattern follows its position and tempo and note-ons are ignored."));
    // The entries stand in the order of the Pattern enum, since enterStep passes the chosen index
    // straight to patternHit.
    addParameter(described(
        choiceParameter("pattern", "Pattern", {"Four Floor", "Offbeat", "Half Time", "Eighths", "Custom 16"}),
        "The step pattern in sixteenth notes counted from the host's position 0; Custom 16 plays the step toggles."));
    addParameter(described(floatParameter("tune", "Tune", "st", -12.0f, 12.0f, 0.0f, 1),
                           "Moves the whole kick up or down by up to 12 semitones. Takes effect at the next hit."));
    addParameter(described(floatParameter("decay", "Decay", "%", 30.0f, 200.0f, 100.0f, 0),
                           "Scales the model's decay time from 30 % to 200 %. Takes effect at the next hit."));
    addParameter(described(
        floatParameter("click", "Click", "%", 0.0f, 100.0f, 35.0f, 0),
        "The level of the noise burst on the attack; 35 % is the model's own. Takes effect at the next hit."));
    addParameter(described(floatParameter("drive", "Drive", "%", 0.0f, 100.0f, 12.0f, 0),
                           "Saturation: the kick is raised by up to 5 times and rounded by a soft clipper."));
    addParameter(
        described(floatParameter("keylevel", "Key Level", "dB", -24.0f, 0.0f, -6.0f, 1),
                  "The level of the key pair (outputs 3 and 4), which bypasses Kick Level, the limiter and Ghost."));
    // Kick must stay first: keyIsKickNow tests for index 0.
    addParameter(described(choiceParameter("keykind", "Key Signal", {"Kick", "Pulse"}),
                           "What the key pair carries: the raw kick, or the same short pulse for every hit."));
    addParameter(described(floatParameter("threshold", "W1 Threshold", "dB", -24.0f, 0.0f, 0.0f, 1),
                           "How hard the kick is pushed into the W1 limiter: a lower threshold raises the kick before "
                           "its peaks are held."));
    addParameter(described(floatParameter("ceiling", "W1 Ceiling", "dB", -12.0f, 0.0f, -1.0f, 1),
                           "The highest peak of the main pair after the W1 limiter."));
    mpc::Parameter release = floatParameter("release", "W1 Release", "ms", 10.0f, 1000.0f, 120.0f, 0);
    release.log = true;
    addParameter(described(release,
                           "How fast the W1 limiter's gain recovers after a peak: in one release time the remaining "
                           "reduction falls to a tenth."));
    // locateStep places the odd sixteenth at twice this percentage of a sixteenth into its pair:
    // 50 gives 1.0, 66 gives 1.32 and 75 gives 1.5. The range keeps it inside the pair, which is 2
    // long.
    addParameter(described(floatParameter("swing", "Swing", "%", 50.0f, 75.0f, 50.0f, 0),
                           "Moves every second sixteenth later: 50 % is straight, 66 % close to triplets."));
    mpc::Parameter audition = boolParameter("audition", "Trigger", false);
    audition.automatable = false;
    addParameter(described(
        audition, "Every change of this switch, on and off, fires one hit at full velocity, to audition a sound."));

    // One hit on every beat of a 16-step bar.
    for (int step = 1; step <= kNumSteps; ++step) {
        // Fills indices 16 to 31, where enterStep finds a toggle as kStep1 plus slot 0 to 15.
        // Steps 1, 5, 9 and 13 start on.
        addParameter(
            described(boolParameter("step" + std::to_string(step), "Step " + std::to_string(step), (step - 1) % 4 == 0),
                      "One step of the Custom 16 pattern: On is a hit."));
    }

    // The longest hit: the slowest model at the largest Decay, from its onset
    // until its envelope falls below the level where a voice ends (60 dB per
    // decay time).
    float slowest = 0.0f;
    for (const KickModel& model : kickModels) slowest = std::max(slowest, model.decayMs);
    // Reads the Decay range back from params, so it must come after that parameter is added. A 500
    // ms model at 200 % gives 0.001 * 500 * 200 / 100 = 1 second.
    const double decaySeconds = 0.001 * slowest * params[kDecay].max / 100.0;
    // 60 dB is a factor of 1000, so the quotient of logarithms is the number of decay times until
    // the end level: a level of 0.001 would take one, 0.0001 about 1.33.
    tailSeconds = decaySeconds * std::log(1.0 / kVoiceEndLevel) / std::log(1000.0);
}

}  // namespace tundrix

// Each call makes a separate instance, and the caller owns it, as nothing here keeps the pointer.
mpc::Plugin* mpc::createPlugin() {
    return new tundrix::TUNDRIX();
}

#pragma once
// The reference scenarios as a host plays them (settings by parameter id and
// plain value, transport, notes), and renders of one scenario through the VST
// 2.4 module and through the VST 3 bundle, each loaded as a host loads it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"
#include "tools/host/Vst3Instance.h"

namespace vst3test {

using Channels = std::vector<std::vector<float>>;

constexpr double kRate = 44100.0;

struct Setting {
    const char* id;
    float plain;
};

struct Note {
    int64_t frame;
    uint8_t velocity;
};

struct Scenario {
    std::string name;
    std::vector<Setting> settings;
    bool playing;
    double tempo;
    double startPpq;
    int64_t frames;
    std::vector<Note> notes;
};

inline std::vector<Scenario> referenceScenarios() {
    std::vector<Scenario> list;
    list.push_back({"defaults at 120 BPM", {}, true, 120.0, 0.0, 4 * 44100, {}});
    for (int model = 0; model < 10; ++model) {
        list.push_back({"model " + std::to_string(model),
                        {{"kick", static_cast<float>(model)}, {"ghost", 0.0f}, {"clock", 0.0f}},
                        false,
                        120.0,
                        0.0,
                        3 * 44100,
                        {{0, 127}, {70000, 80}}});
    }
    Scenario custom{"Custom 16 with swing",
                    {{"pattern", 4.0f}, {"ghost", 0.0f}, {"swing", 66.0f}, {"tune", -3.5f}, {"kick", 5.0f}},
                    true,
                    126.0,
                    -0.5,
                    4 * 44100,
                    {}};
    static const char* const kSteps[] = {"step1", "step2",  "step3",  "step4",  "step5",  "step6",  "step7",  "step8",
                                         "step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16"};
    for (int s = 0; s < 16; ++s) {
        const bool on = s == 0 || s == 1 || s == 6 || s == 10 || s == 15;
        custom.settings.push_back({kSteps[s], on ? 1.0f : 0.0f});
    }
    list.push_back(custom);
    list.push_back({"loud limiter",
                    {{"ghost", 0.0f},
                     {"kick", 8.0f},
                     {"level", 6.0f},
                     {"drive", 100.0f},
                     {"click", 100.0f},
                     {"threshold", -24.0f},
                     {"ceiling", -0.5f},
                     {"release", 10.0f},
                     {"pattern", 3.0f}},
                    true,
                    140.0,
                    0.0,
                    3 * 44100,
                    {}});
    list.push_back({"pulse key",
                    {{"keykind", 1.0f}, {"keylevel", -3.0f}, {"pattern", 1.0f}, {"decay", 180.0f}},
                    true,
                    150.0,
                    0.0,
                    3 * 44100,
                    {}});
    return list;
}

inline double ppqAt(const Scenario& scenario, int64_t frame) {
    return scenario.startPpq + static_cast<double>(frame) * scenario.tempo / (60.0 * kRate);
}

// A VST 2.4 instance given the scenario's settings as a host types them; the
// normalised values it took, by parameter index.
inline std::vector<float> applySettings(host::Instance& vst, const Scenario& scenario) {
    const host::Descriptor description = vst.describe();
    for (const Setting& setting : scenario.settings) {
        const host::ParameterInfo* info = description.find(setting.id);
        if (info == nullptr) {
            std::fprintf(stderr, "no parameter %s\n", setting.id);
            std::abort();
        }
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(setting.plain));
        const std::string text =
            info->isChoice() ? info->choices.at(static_cast<size_t>(setting.plain)) : std::string(number);
        vst.setParameterText(info->index, text);
    }
    std::vector<float> values;
    for (int32_t i = 0; i < vst.effect->numParams; ++i) values.push_back(vst.getParameter(i));
    return values;
}

// When the host gives the values: before the instance is started (as a
// session restores them), or after, just before the first block.
enum class Given { BeforeStart, InFirstBlock };

inline Channels renderVst2(const Scenario& scenario, int32_t blockSize, Given given = Given::BeforeStart) {
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    if (given == Given::BeforeStart) applySettings(vst, scenario);
    vst.start(static_cast<float>(kRate), blockSize);
    if (given == Given::InFirstBlock) applySettings(vst, scenario);
    return vst.render(scenario.frames, blockSize, [&](int64_t first) {
        if (scenario.playing) {
            scripted.setTransport(true, scenario.tempo, ppqAt(scenario, first), static_cast<double>(first), kRate);
        }
        std::vector<mpc::VstMidiEvent> events;
        for (const Note& note : scenario.notes) {
            if (note.frame < first || note.frame >= first + blockSize) continue;
            events.push_back(host::midiEvent(static_cast<int32_t>(note.frame - first), 0x90, 36, note.velocity));
        }
        if (!events.empty()) vst.sendMidi(events);
    });
}

// The normalised values a VST 2.4 instance takes from the scenario's texts.
inline std::vector<float> valuesOf(const Scenario& scenario) {
    host::ScriptedHost scripted;
    host::Instance vst;
    return applySettings(vst, scenario);
}

// The values are those the VST 2.4 module's cells took from the texts: set
// through the controller before activation, or in the first block's change
// queues at offset 0.
inline Channels renderVst3(const host::vst3::Vst3Module& module, const Scenario& scenario, int32_t blockSize,
                           Given given = Given::BeforeStart) {
    const std::vector<float> values = valuesOf(scenario);
    host::vst3::Vst3Instance instance(module);
    if (given == Given::BeforeStart) {
        for (size_t i = 0; i < values.size(); ++i) {
            instance.controller->setParamNormalized(static_cast<mpc::vst3::ParamID>(i), values[i]);
        }
    }
    instance.start(kRate, blockSize);
    return instance.render(scenario.frames, blockSize, [&](int64_t first, int32_t frames) {
        if (first == 0 && given == Given::InFirstBlock) {
            for (size_t i = 0; i < values.size(); ++i) {
                instance.changes.add(static_cast<mpc::vst3::ParamID>(i), 0, values[i]);
            }
        }
        if (scenario.playing) {
            instance.setTransport(true, scenario.tempo, ppqAt(scenario, first), first);
        }
        for (const Note& note : scenario.notes) {
            if (note.frame < first || note.frame >= first + frames) continue;
            instance.events.addNoteOn(static_cast<int32_t>(note.frame - first), 36,
                                      static_cast<float>(note.velocity) / 127.0f);
        }
    });
}

// The first frame where two renders differ, or -1.
inline int64_t firstDifference(const Channels& a, const Channels& b, int& channel) {
    for (channel = 0; channel < 4; ++channel) {
        if (a[channel].size() != b[channel].size()) return 0;
        for (size_t i = 0; i < a[channel].size(); ++i) {
            if (std::memcmp(&a[channel][i], &b[channel][i], sizeof(float)) != 0) return static_cast<int64_t>(i);
        }
    }
    return -1;
}

inline const host::vst3::Vst3Module& bundle() {
    static host::vst3::Vst3Module module(TUNDRIX_VST3_BUNDLE);
    return module;
}

}  // namespace vst3test

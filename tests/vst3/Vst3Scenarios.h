#pragma once
// Renders of one reference scenario through the VST 2.4 module and through
// the VST 3 bundle, each loaded as a host loads it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ReferenceScenarios.h"
#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"
#include "tools/host/Vst3Instance.h"

namespace vst3test {

using namespace scenarios;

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

// The state a VST 2.4 instance saves after taking the scenario's texts: the
// same chunk a VST 3 session restores.
inline std::vector<uint8_t> stateOf(const Scenario& scenario) {
    host::ScriptedHost scripted;
    host::Instance vst;
    applySettings(vst, scenario);
    return vst.getChunk(false);
}

// The values are those the VST 2.4 module's cells took from the texts:
// restored as a session's state before activation, or in the first block's
// change queues at offset 0.
inline Channels renderVst3(const host::vst3::Vst3Module& module, const Scenario& scenario, int32_t blockSize,
                           Given given = Given::BeforeStart) {
    const std::vector<float> values = valuesOf(scenario);
    host::vst3::Vst3Instance instance(module);
    if (given == Given::BeforeStart && instance.setState(stateOf(scenario)) != host::vst3::kResultOk) std::abort();
    instance.start(kRate, blockSize);
    return instance.render(scenario.frames, blockSize, [&](int64_t first, int32_t frames) {
        if (first == 0 && given == Given::InFirstBlock) {
            for (size_t i = 0; i < values.size(); ++i) {
                instance.changes.add(static_cast<host::vst3::ParamID>(i), 0, values[i]);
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

// The normalised values a saved state holds, in its order: what the
// processor's cells held when it was saved.
inline std::vector<float> stateValues(const std::vector<uint8_t>& chunk) {
    std::vector<float> values;
    size_t at = 12;
    while (at + 1 < chunk.size() && at + 1 + chunk[at] + 8 <= chunk.size() && values.size() < 1000) {
        float normalized;
        std::memcpy(&normalized, &chunk[at + 1 + chunk[at] + 4], sizeof normalized);
        values.push_back(normalized);
        at += 1 + chunk[at] + 8;
        if (values.size() == chunk[8]) break;
    }
    return values;
}

inline std::vector<float> processorValues(host::vst3::IComponent* component) {
    host::vst3::MemoryStream stream;
    if (component->getState(&stream) != host::vst3::kResultOk) return {};
    return stateValues(stream.bytes);
}

inline const host::vst3::Vst3Module& bundle() {
    static host::vst3::Vst3Module module(TUNDRIX_VST3_BUNDLE);
    return module;
}

}  // namespace vst3test

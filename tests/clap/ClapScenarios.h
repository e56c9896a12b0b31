/*
 * Produces two four-channel recordings that a test can compare sample by sample. A test makes one
 * list of sizes with blockSizes and hands it to renderVst2 and renderClap; both walk it with a
 * running frame count, place each note in the block that contains it and append that block's
 * outputs. The scenario's settings go in before the start or along with the first block, as Given
 * says. renderClap finds its parameter indices through plainSettings, which loads a VST 2.4
 * instance, so the CLAP side needs that module too.
 */
#pragma once
// Renders of one reference scenario through the VST 2.4 module and through
// the CLAP file, each loaded as a host loads it, block by block in the same
// sizes. The transport's position is what CLAP carries exactly, a whole
// number of 2^-31 beats, given to both.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ReferenceScenarios.h"
#include "tools/host/ClapHost.h"
#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"

namespace claptest {

using namespace scenarios;

// A power of two, so scaling a double by it is exact and the rounding in exactPpq comes from
// llround.
constexpr double kFixedPoint = 2147483648.0;

// The block sizes of a render: one size throughout, or sizes from a seed.
inline std::vector<int32_t> blockSizes(int64_t totalFrames, int32_t size, uint32_t seed = 0) {
    // With seed 0 the size must be above zero, or done would never advance. A total of zero gives
    // an empty list.
    std::vector<int32_t> sizes;
    uint32_t state = seed;
    for (int64_t done = 0; done < totalFrames;) {
        int32_t frames = size;
        if (seed != 0) {
            // Unsigned arithmetic wraps, so a seed gives the same sizes on every machine. The top
            // four bits are zero for about one state in sixteen, which draws 1 to 4096 frames; the
            // others draw 1 to 300. The upper limit must stay within the 4096 that both renders
            // pass to start.
            state = state * 1664525u + 1013904223u;
            // Mostly small blocks, now and then a long one.
            frames = (state >> 28) == 0 ? 1 + static_cast<int32_t>((state >> 8) % 4096)
                                        : 1 + static_cast<int32_t>((state >> 8) % 300);
        }
        // Makes the sizes add up to the total: 1000 frames in blocks of 512 give 512 and 488.
        if (frames > totalFrames - done) frames = static_cast<int32_t>(totalFrames - done);
        sizes.push_back(frames);
        done += frames;
    }
    return sizes;
}

// Rounds to the nearest step: a third of a beat becomes 715827883 / 2^31.
inline double exactPpq(const Scenario& scenario, int64_t frame) {
    return static_cast<double>(std::llround(ppqAt(scenario, frame) * kFixedPoint)) / kFixedPoint;
}

// Each setting's plain value as the VST 2.4 module takes it from its text.
struct PlainSetting {
    uint32_t index;
    double plain;
};

// The module is asked just for the index; the plain value is the scenario's own.
inline std::vector<PlainSetting> plainSettings(const Scenario& scenario) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    std::vector<PlainSetting> out;
    for (const Setting& setting : scenario.settings) {
        const host::ParameterInfo* info = description.find(setting.id);
        // Going on without the setting would compare renders of something other than the scenario.
        if (info == nullptr) {
            std::fprintf(stderr, "no parameter %s\n", setting.id);
            std::abort();
        }
        out.push_back({static_cast<uint32_t>(info->index), setting.plain});
    }
    return out;
}

enum class Given { BeforeStart, InFirstBlock };

inline Channels renderVst2(const Scenario& scenario, const std::vector<int32_t>& sizes, Given given) {
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    auto apply = [&] {
        for (const Setting& setting : scenario.settings) {
            const host::ParameterInfo* info = description.find(setting.id);
            char number[32];
            // Nine significant digits bring a float back unchanged from its text.
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(setting.plain));
            // For a choice the plain value is the position in the list of names.
            vst.setParameterText(info->index, info->isChoice() ? info->choices.at(static_cast<size_t>(setting.plain))
                                                               : std::string(number));
        }
    };
    if (given == Given::BeforeStart) apply();
    vst.start(static_cast<float>(kRate), 4096);
    if (given == Given::InFirstBlock) apply();
    Channels out(4);
    for (auto& channel : out) channel.reserve(static_cast<size_t>(scenario.frames));
    int64_t first = 0;
    for (const int32_t frames : sizes) {
        if (scenario.playing) {
            scripted.setTransport(true, scenario.tempo, exactPpq(scenario, first), static_cast<double>(first), kRate);
        }
        std::vector<mpc::VstMidiEvent> events;
        for (const Note& note : scenario.notes) {
            // The end is exclusive, so a note on a block boundary goes to one block. With blocks
            // of 512, frame 600 falls in the second at offset 88.
            if (note.frame >= first && note.frame < first + frames) {
                events.push_back(host::midiEvent(static_cast<int32_t>(note.frame - first), 0x90, 36, note.velocity));
            }
        }
        if (!events.empty()) vst.sendMidi(events);
        vst.processBlock(frames);
        for (size_t c = 0; c < 4; ++c) out[c].insert(out[c].end(), vst.outputs[c].begin(), vst.outputs[c].end());
        first += frames;
    }
    return out;
}

inline Channels renderClap(const host::clap::ClapModule& module, const Scenario& scenario,
                           const std::vector<int32_t>& sizes, Given given) {
    const std::vector<PlainSetting> settings = plainSettings(scenario);
    host::clap::ClapInstance clap(module);
    if (given == Given::BeforeStart) {
        for (const PlainSetting& s : settings) clap.events.addParam(0, s.index, s.plain);
        clap.flush();
    }
    clap.start(kRate, 4096);
    Channels out(4);
    for (auto& channel : out) channel.reserve(static_cast<size_t>(scenario.frames));
    int64_t first = 0;
    for (const int32_t frames : sizes) {
        // Queued ahead of the notes, so a note at frame 0 comes after the values in the event
        // list.
        if (first == 0 && given == Given::InFirstBlock) {
            for (const PlainSetting& s : settings) clap.events.addParam(0, s.index, s.plain);
        }
        clap.hasTransport = scenario.playing;
        if (scenario.playing) {
            clap.transport = host::clap::transportAt(true, scenario.tempo, exactPpq(scenario, first),
                                                     static_cast<double>(first) / kRate);
        }
        for (const Note& note : scenario.notes) {
            if (note.frame >= first && note.frame < first + frames) {
                // Velocity 0 to 127 becomes CLAP's 0 to 1.
                clap.events.addNoteOn(static_cast<uint32_t>(note.frame - first), 36, note.velocity / 127.0);
            }
        }
        clap.processBlock(static_cast<uint32_t>(frames));
        for (size_t c = 0; c < 4; ++c) out[c].insert(out[c].end(), clap.outputs[c].begin(), clap.outputs[c].end());
        first += frames;
    }
    return out;
}

// Loaded at the first call and kept until the program ends, so tests share one module.
inline const host::clap::ClapModule& clapModule() {
    static host::clap::ClapModule module(TUNDRIX_CLAP_PATH);
    return module;
}

}  // namespace claptest

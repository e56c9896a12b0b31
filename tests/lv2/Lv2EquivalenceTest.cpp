// The LV2 module and the VST module, loaded as hosts load them, given the same
// parameter values, notes and transport: all four outputs agree bit for bit,
// at several block sizes, whether the host sends one position at the start
// or one with every run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LilvHost.h"
#include "tests/support/ReferenceScenarios.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace scenarios;

// Plays the scenario through the VST module. The parameters go in as display text before start(),
// while transport and notes are handed over block by block from the callback, which gets the
// block's first frame.
Channels renderVst(const Scenario& scenario, int32_t blockSize) {
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    for (const Setting& setting : scenario.settings) {
        const host::ParameterInfo* info = description.find(setting.id);
        EXPECT_NE(info, nullptr) << setting.id;
        // A failed expectation does not leave the function, and the fatal kind cannot be used in
        // one that returns a value, so an unknown id is skipped by hand.
        if (info == nullptr) continue;
        char number[32];
        // Nine significant digits are enough to give back any float exactly. Fewer could shift a
        // setting slightly and break the bit-for-bit match.
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(setting.plain));
        // For a choice the plain value is an index, and the module is given the label at that
        // index. at() throws on an index out of range.
        const std::string text =
            info->isChoice() ? info->choices.at(static_cast<size_t>(setting.plain)) : std::string(number);
        EXPECT_EQ(vst.setParameterText(info->index, text), 1) << setting.id;
    }
    vst.start(static_cast<float>(kRate), blockSize);
    return vst.render(scenario.frames, blockSize, [&](int64_t first) {
        if (scenario.playing) {
            scripted.setTransport(true, scenario.tempo, ppqAt(scenario, first), static_cast<double>(first), kRate);
        }
        std::vector<mpc::VstMidiEvent> events;
        for (const Note& note : scenario.notes) {
            // The window includes its first frame and excludes its end, so each note falls in one
            // block: with blocks of 64, a note at frame 64 goes to the second block with an offset
            // of 0.
            if (note.frame < first || note.frame >= first + blockSize) continue;
            mpc::VstMidiEvent event = {};
            event.type = mpc::kVstMidiType;
            event.byteSize = sizeof event;
            event.deltaFrames = static_cast<int32_t>(note.frame - first);
            event.midiData[0] = static_cast<char>(0x90);
            event.midiData[1] = 36;
            event.midiData[2] = static_cast<char>(note.velocity);
            events.push_back(event);
        }
        if (!events.empty()) vst.sendMidi(events);
    });
}

// The two forms of position tried: bar and beat within it, sent once, or the running beat, sent
// with every run.
enum class PositionKind { OnceAsBar, EveryRunAsBeat };

// The same scenario through the LV2 module. Controls take plain values, so a choice is set by its
// index here, not by its label.
Channels renderLv2(const Scenario& scenario, int32_t blockSize, PositionKind kind) {
    lv2host::Plugin lv2(kRate);
    for (const Setting& setting : scenario.settings) lv2.control(setting.id) = setting.plain;
    lv2.activate();
    Channels whole(4);
    for (int64_t first = 0; first < scenario.frames; first += blockSize) {
        // The last run is cut to what is left: 250 frames in blocks of 100 make runs of 100, 100
        // and 50.
        const uint32_t frames = static_cast<uint32_t>(std::min<int64_t>(blockSize, scenario.frames - first));
        std::vector<lv2host::Position> positions;
        if (scenario.playing && (first == 0 || kind == PositionKind::EveryRunAsBeat)) {
            lv2host::Position position;
            position.speed = 1.0f;
            position.beatsPerMinute = static_cast<float>(scenario.tempo);
            position.beatUnit = 4;
            position.beatsPerBar = 4.0f;
            const double ppq = ppqAt(scenario, first);
            if (kind == PositionKind::EveryRunAsBeat) {
                position.beat = ppq;
            } else {
                // With four beats to a bar, 9.5 quarter notes become bar 2, beat 1.5. Using floor
                // for both keeps the beat from 0 up to 4 even before the song's start: -0.5 is bar
                // -1, beat 3.5.
                position.bar = static_cast<int64_t>(std::floor(ppq / 4.0));
                position.barBeat = static_cast<float>(ppq - 4.0 * std::floor(ppq / 4.0));
            }
            positions.push_back(position);
        }
        std::vector<lv2host::MidiEvent> midi;
        for (const Note& note : scenario.notes) {
            if (note.frame >= first && note.frame < first + frames) {
                midi.push_back({note.frame - first, {0x90, 36, note.velocity}});
            }
        }
        lv2.run(frames, midi, positions);
        for (int c = 0; c < 4; ++c) {
            // The outputs are copied after each run, as the next one replaces them.
            whole[c].insert(whole[c].end(), lv2.outputs()[c].begin(), lv2.outputs()[c].end());
        }
    }
    return whole;
}

TEST(Lv2Equivalence, OutputsMatchTheVstModuleBitForBit) {
    const struct {
        int32_t blockSize;
        PositionKind kind;
    } runs[] = {{64, PositionKind::OnceAsBar},
                {100, PositionKind::EveryRunAsBeat},
                {512, PositionKind::OnceAsBar},
                {4096, PositionKind::EveryRunAsBeat}};
    for (const Scenario& scenario : referenceScenarios()) {
        for (const auto& run : runs) {
            const Channels vst = renderVst(scenario, run.blockSize);
            const Channels lv2 = renderLv2(scenario, run.blockSize, run.kind);
            ASSERT_EQ(vst.size(), 4u);
            int channel = 0;
            // Fills in channel along with the frame, so this must come before the message that
            // prints both.
            const int64_t at = firstDifference(vst, lv2, channel);
            EXPECT_EQ(at, -1) << scenario.name << ", block " << run.blockSize << ": channel " << channel
                              << " differs first at frame " << at;
            // Silence on both sides would prove nothing.
            float loudest = 0.0f;
            // Looks at the LV2 side only, since the comparison above ties the VST side to it. One
            // channel above the threshold is enough.
            for (const auto& c : lv2) {
                for (float s : c) loudest = std::max(loudest, std::fabs(s));
            }
            EXPECT_GT(loudest, 0.01f) << scenario.name;
        }
    }
}

}  // namespace

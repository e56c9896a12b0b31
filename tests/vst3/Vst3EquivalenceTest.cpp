// The VST 3 bundle and the VST 2.4 module, loaded as hosts load them and
// given the same values, notes and transport: all four outputs agree bit for
// bit, at several block sizes; changes inside a block take effect where the
// VST 2.4 module takes them between blocks; the mapped controllers 120 and
// 123 silence as the MIDI controllers do.

#include <gtest/gtest.h>

#include <algorithm>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;

TEST(Vst3Equivalence, ReferenceScenariosMatchTheVstModuleBitForBit) {
    for (const Scenario& scenario : referenceScenarios()) {
        for (const int32_t blockSize : {64, 100, 512, 4096}) {
            for (const Given given : {Given::BeforeStart, Given::InFirstBlock}) {
                const Channels vst2 = renderVst2(scenario, blockSize, given);
                const Channels vst3 = renderVst3(bundle(), scenario, blockSize, given);
                ASSERT_EQ(vst3.size(), 4u);
                // Both play: the key pair sounds in every scenario.
                EXPECT_NE(*std::max_element(vst3[2].begin(), vst3[2].end()), 0.0f) << scenario.name;
                int channel = 0;
                const int64_t at = firstDifference(vst2, vst3, channel);
                EXPECT_EQ(at, -1) << scenario.name << ", block " << blockSize
                                  << (given == Given::BeforeStart ? ", values before start" : ", values in block 1")
                                  << ": channel " << channel << " differs first at frame " << at;
            }
        }
    }
}

// A note of every seventh velocity, each where the last has faded, sent as
// hosts send them (v / 127) and a little off that, as a host that scales
// its own velocities may: each arrives as the nearest MIDI value.
TEST(Vst3Equivalence, NoteVelocitiesArriveAsTheirNearestMidiValues) {
    Scenario scenario{"velocities", {{"ghost", 0.0f}, {"clock", 0.0f}, {"kick", 2.0f}}, false, 120.0, 0.0, 0, {}};
    std::vector<float> sent;
    for (int velocity = 1; velocity <= 127; velocity += 7) {
        for (const float off : {0.0f, -0.45f, 0.45f}) {
            scenario.notes.push_back({scenario.frames, static_cast<uint8_t>(velocity)});
            sent.push_back((static_cast<float>(velocity) + off) / 127.0f);
            scenario.frames += 6000;
        }
    }
    const Channels vst2 = renderVst2(scenario, 256);
    host::vst3::Vst3Instance instance(bundle());
    ASSERT_EQ(instance.setState(stateOf(scenario)), host::vst3::kResultOk);
    instance.start(kRate, 256);
    const Channels vst3 = instance.render(scenario.frames, 256, [&](int64_t first, int32_t frames) {
        for (size_t k = 0; k < scenario.notes.size(); ++k) {
            const int64_t frame = scenario.notes[k].frame;
            if (frame >= first && frame < first + frames) {
                instance.events.addNoteOn(static_cast<int32_t>(frame - first), 36, sent[k]);
            }
        }
    });
    int channel = 0;
    const int64_t at = firstDifference(vst2, vst3, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

// Changes and notes inside 512-frame blocks through VST 3, against the VST 2.4
// module whose blocks end where the changes sit, given the position the
// transport reached there.
TEST(Vst3Equivalence, ChangesInsideABlockTakeEffectAtTheirOffset) {
    struct Change {
        int64_t frame;
        int32_t index;
        float normalized;
    };
    std::vector<Change> changes = {{0, 2, 0.0f},     {0, 3, 0.0f},      {1000, 1, 0.6f},   {1000, 5, 0.2f},
                                   {5000, 0, 0.9f},  {5001, 0, 0.3f},   {9300, 6, 1.0f},   {9300, 1, 0.1f},
                                   {20000, 3, 1.0f}, {20480, 14, 0.8f}, {30011, 10, 1.0f}, {40000, 3, 0.0f},
                                   {40099, 12, 0.2f}};
    // And while the clock plays, Key Level every 777 frames, so that step
    // starts fall in every part of a block.
    for (int64_t frame = 20001; frame < 40000; frame += 777) {
        changes.push_back({frame, 9, frame % 2 == 0 ? 0.5f : 0.6f});
    }
    const std::vector<Note> notes = {{10, 127}, {1000, 90}, {5002, 60}, {9300, 127}, {41000, 100}};
    constexpr int64_t kFrames = 60000;
    constexpr int32_t kBlock = 512;
    const double tempo = 128.0;
    auto ppq = [&](int64_t frame) { return 0.25 + static_cast<double>(frame) * tempo / (60.0 * kRate); };

    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, kBlock);
    const Channels vst3 = instance.render(kFrames, kBlock, [&](int64_t first, int32_t frames) {
        instance.setTransport(true, tempo, ppq(first), first);
        for (const Change& c : changes) {
            if (c.frame >= first && c.frame < first + frames) {
                instance.changes.add(static_cast<host::vst3::ParamID>(c.index), static_cast<int32_t>(c.frame - first),
                                     c.normalized);
            }
        }
        for (const Note& n : notes) {
            if (n.frame >= first && n.frame < first + frames) {
                instance.events.addNoteOn(static_cast<int32_t>(n.frame - first), 36, n.velocity / 127.0f);
            }
        }
    });

    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    vst.start(static_cast<float>(kRate), kBlock);
    Channels vst2(4);
    for (int64_t first = 0; first < kFrames; first += kBlock) {
        const int64_t end = std::min<int64_t>(first + kBlock, kFrames);
        for (int64_t from = first; from < end;) {
            int64_t to = end;
            for (const Change& c : changes) {
                if (c.frame > from && c.frame < to) to = c.frame;
            }
            for (const Change& c : changes) {
                if (c.frame == from) vst.setParameter(c.index, c.normalized);
            }
            const double position = ppq(first) + static_cast<double>(from - first) * tempo / (60.0 * kRate);
            scripted.setTransport(true, tempo, position, static_cast<double>(from), kRate);
            std::vector<mpc::VstMidiEvent> events;
            for (const Note& n : notes) {
                if (n.frame >= from && n.frame < to) {
                    events.push_back(host::midiEvent(static_cast<int32_t>(n.frame - from), 0x90, 36, n.velocity));
                }
            }
            if (!events.empty()) vst.sendMidi(events);
            vst.processBlock(static_cast<int32_t>(to - from));
            for (size_t c = 0; c < 4; ++c) vst2[c].insert(vst2[c].end(), vst.outputs[c].begin(), vst.outputs[c].end());
            from = to;
        }
    }
    int channel = 0;
    const int64_t at = firstDifference(vst2, vst3, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

TEST(Vst3Equivalence, MappedControllers120And123SilenceAsMidiDoes) {
    host::vst3::Vst3Instance probe(bundle());
    ASSERT_NE(probe.midiMapping, nullptr);
    host::vst3::ParamID silence = 0;
    ASSERT_EQ(probe.midiMapping->getMidiControllerAssignment(0, 9, 120, silence), host::vst3::kResultTrue);
    host::vst3::ParamID other = 0;
    ASSERT_EQ(probe.midiMapping->getMidiControllerAssignment(0, 0, 123, other), host::vst3::kResultTrue);
    EXPECT_EQ(other, silence);
    EXPECT_EQ(probe.midiMapping->getMidiControllerAssignment(0, 0, 7, other), host::vst3::kResultFalse);
    EXPECT_EQ(probe.midiMapping->getMidiControllerAssignment(0, 0, 121, other), host::vst3::kResultFalse);

    // Long hits cut at frames that fall inside blocks.
    Scenario scenario{"silenced",
                      {{"ghost", 0.0f}, {"clock", 0.0f}, {"kick", 3.0f}},
                      false,
                      120.0,
                      0.0,
                      40000,
                      {{0, 127}, {15000, 100}}};
    const std::vector<int64_t> cuts = {7777, 22222};
    const uint8_t controllers[] = {120, 123};
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    vst.start(static_cast<float>(kRate), 512);
    applySettings(vst, scenario);
    const Channels vst2 = vst.render(scenario.frames, 512, [&](int64_t first) {
        std::vector<mpc::VstMidiEvent> events;
        for (const Note& n : scenario.notes) {
            if (n.frame >= first && n.frame < first + 512) {
                events.push_back(host::midiEvent(static_cast<int32_t>(n.frame - first), 0x90, 36, n.velocity));
            }
        }
        for (size_t k = 0; k < cuts.size(); ++k) {
            if (cuts[k] >= first && cuts[k] < first + 512) {
                events.push_back(host::midiEvent(static_cast<int32_t>(cuts[k] - first), 0xB3, controllers[k], 0));
            }
        }
        if (!events.empty()) vst.sendMidi(events);
    });

    const std::vector<float> values = valuesOf(scenario);
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, 512);
    const Channels vst3 = instance.render(scenario.frames, 512, [&](int64_t first, int32_t frames) {
        if (first == 0) {
            for (size_t i = 0; i < values.size(); ++i) instance.changes.add(static_cast<uint32_t>(i), 0, values[i]);
        }
        for (const Note& n : scenario.notes) {
            if (n.frame >= first && n.frame < first + frames) {
                instance.events.addNoteOn(static_cast<int32_t>(n.frame - first), 36, n.velocity / 127.0f);
            }
        }
        for (int64_t cut : cuts) {
            if (cut >= first && cut < first + frames)
                instance.changes.add(silence, static_cast<int32_t>(cut - first), 0.0);
        }
    });
    int channel = 0;
    const int64_t at = firstDifference(vst2, vst3, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
    // The cut is heard: after it and the latency the main pair is silent until the next hit.
    EXPECT_EQ(vst3[0][cuts[0] + 64 + 10], 0.0f);
}

}  // namespace

// The CLAP file and the VST 2.4 module, loaded as hosts load them and given
// the same values, notes and transport in blocks of the same sizes: all four
// outputs agree bit for bit.

#include <gtest/gtest.h>

#include <algorithm>

#include "ClapScenarios.h"

namespace {

using namespace claptest;

// Renders the same material through the VST 2.4 module and through the CLAP one, then looks for
// the first frame at which a channel differs. The first test runs whole scenarios over several
// block lengths, with the values given before the start or in the first block. The second puts
// values and tempo changes inside CLAP blocks and cuts the VST blocks at those same frames, so
// both sides apply a change at the same sample. Both work out their positions from one timeline,
// rounded as a CLAP record rounds them.
std::string describe(const Scenario& scenario, const char* blocks, Given given) {
    return scenario.name + ", blocks " + blocks +
           (given == Given::BeforeStart ? ", values before start" : ", values in block 1");
}

void expectSame(const Scenario& scenario, const std::vector<int32_t>& sizes, Given given, const char* blocks) {
    const Channels vst2 = renderVst2(scenario, sizes, given);
    const Channels clap = renderClap(clapModule(), scenario, sizes, given);
    ASSERT_EQ(clap.size(), 4u);
    // Two silent renders would agree as well, so the third channel, the first of the second port,
    // has to sound for the comparison to mean anything.
    EXPECT_NE(*std::max_element(clap[2].begin(), clap[2].end()), 0.0f) << describe(scenario, blocks, given);
    int channel = 0;
    const int64_t at = firstDifference(vst2, clap, channel);
    EXPECT_EQ(at, -1) << describe(scenario, blocks, given) << ": channel " << channel << " differs first at frame "
                      << at;
}

TEST(ClapEquivalence, ReferenceScenariosMatchTheVstModuleBitForBit) {
    for (const Scenario& scenario : referenceScenarios()) {
        for (const int32_t size : {1, 17, 64, 512, 4096}) {
            for (const Given given : {Given::BeforeStart, Given::InFirstBlock}) {
                expectSame(scenario, blockSizes(scenario.frames, size), given, std::to_string(size).c_str());
            }
        }
        // The seed depends only on the length of the scenario's name, so a failing run can be
        // repeated with the same arguments.
        expectSame(scenario, blockSizes(scenario.frames, 0, 0x5eed + static_cast<uint32_t>(scenario.name.size())),
                   Given::InFirstBlock, "of random sizes");
    }
}

// Values, notes and transport events inside 512-frame blocks through CLAP,
// against the VST 2.4 module whose blocks end where they sit, given the
// position the transport reached there: a tempo change and a jump arrive as
// transport events within blocks.
TEST(ClapEquivalence, EventsInsideABlockTakeEffectAtTheirFrame) {
    struct Change {
        int64_t frame;
        uint32_t index;
        double plain;
    };
    std::vector<Change> changes = {{0, 2, 0.0},      {1000, 1, 5.0},   {1000, 5, -4.0}, {5000, 0, 3.0},
                                   {5001, 0, -20.0}, {9300, 6, 200.0}, {9300, 1, 1.0},  {20480, 14, 70.0},
                                   {30011, 10, 1.0}, {40099, 12, -5.5}};
    // 777 is odd, so the frame's parity flips at each step and parameter 9 alternates: -10 at
    // 2001, -12 at 2778, -10 at 3555.
    for (int64_t frame = 2001; frame < 50000; frame += 777)
        changes.push_back({frame, 9, frame % 2 == 0 ? -12.0 : -10.0});
    // std::sort may swap changes on equal frames, such as parameters 1 and 5 at 1000. Both renders
    // read this one sorted list, so they still get the same order.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    const std::vector<Note> notes = {{10, 127}, {1000, 90}, {5002, 60}, {9300, 127}};
    // The transport: 128 BPM from beat 0.25, 140 BPM from frame 20301 on, a
    // jump to beat 64 at frame 35117, 150 BPM inside a block and back to 140
    // at the next block's start (a record alike the one before the change),
    // 133 BPM from a block's start on. A segment without a position (-1) runs
    // on from the one before.
    struct Segment {
        int64_t frame;
        double ppq, tempo;
    };
    const Segment segments[] = {{0, 0.25, 128.0},     {20301, -1.0, 140.0}, {35117, 64.0, 140.0},
                                {45100, -1.0, 150.0}, {45568, -1.0, 140.0}, {50176, -1.0, 133.0}};
    // Rounds a beat to the nearest value a CLAP record can carry. The VST side takes a double, and
    // without this it would get a slightly different position.
    auto exact = [](double ppq) { return std::llround(ppq * kFixedPoint) / kFixedPoint; };
    std::vector<Segment> timeline;
    for (const Segment& s : segments) {
        Segment at = s;
        if (s.ppq < 0.0) {
            const Segment& last = timeline.back();
            // The time since the last segment ran at that segment's tempo, not at the new one:
            // beat 0.25 plus 20301 frames at 128 BPM gives the start of the 140 BPM part. The
            // first segment must have a position, as there is nothing before it to run on from.
            at.ppq = last.ppq + (s.frame - last.frame) * last.tempo / (60.0 * kRate);
        }
        at.ppq = exact(at.ppq);
        timeline.push_back(at);
    }
    // Gives the last segment that began at or before the frame, which relies on the timeline's
    // frames rising: frame 45099 still belongs to the jump at 35117.
    auto segmentAt = [&](int64_t frame) {
        const Segment* found = &timeline[0];
        for (const Segment& s : timeline) {
            if (s.frame <= frame) found = &s;
        }
        return *found;
    };
    constexpr int64_t kFrames = 60000;
    constexpr int32_t kBlock = 512;

    host::clap::ClapInstance clap(clapModule());
    ASSERT_TRUE(clap.start(kRate, kBlock));
    const Channels viaClap = clap.render(kFrames, kBlock, [&](int64_t first, int32_t frames) {
        const Segment s = segmentAt(first);
        clap.hasTransport = true;
        clap.transport = host::clap::transportAt(
            true, s.tempo, exact(s.ppq + (first - s.frame) * s.tempo / (60.0 * kRate)), first / kRate);
        for (const Segment& t : timeline) {
            // A segment on the block's first frame is already in the block's own record. So 45568
            // (89 * 512) and 50176 (98 * 512) come as block records, and 20301, 35117 and 45100 as
            // events.
            if (t.frame > first && t.frame < first + frames) {
                clap.events.addTransport(static_cast<uint32_t>(t.frame - first),
                                         host::clap::transportAt(true, t.tempo, t.ppq, t.frame / kRate));
            }
        }
        for (const Change& c : changes) {
            if (c.frame >= first && c.frame < first + frames) {
                clap.events.addParam(static_cast<uint32_t>(c.frame - first), c.index, c.plain);
            }
        }
        for (const Note& n : notes) {
            if (n.frame >= first && n.frame < first + frames) {
                clap.events.addNoteOn(static_cast<uint32_t>(n.frame - first), 36, n.velocity / 127.0);
            }
        }
    });

    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    vst.start(static_cast<float>(kRate), kBlock);
    const host::Descriptor description = vst.describe();
    Channels viaVst(4);
    for (int64_t first = 0; first < kFrames; first += kBlock) {
        const int64_t end = std::min<int64_t>(first + kBlock, kFrames);
        // Where the block's own transport puts its start, as the CLAP host said.
        Segment anchor = segmentAt(first);
        anchor.ppq = exact(anchor.ppq + (first - anchor.frame) * anchor.tempo / (60.0 * kRate));
        anchor.frame = first;
        for (int64_t from = first; from < end;) {
            int64_t to = end;
            for (const Change& c : changes) {
                // Strictly after from, so a slice is never empty. The change at 1000 splits the
                // block from 512 to 1024 into 488 and 24 frames. Notes cut nothing; they go in
                // with their offset.
                if (c.frame > from && c.frame < to) to = c.frame;
            }
            for (const Segment& t : timeline) {
                if (t.frame > from && t.frame < to) to = t.frame;
            }
            for (const Segment& t : timeline) {
                // From here on positions count from the new segment. At the block's start the
                // anchor already holds the rounded position, so it is left alone.
                if (t.frame == from && from != first) anchor = t;
            }
            for (const Change& c : changes) {
                if (c.frame != from) continue;
                const host::ParameterInfo& info = description.params.at(c.index);
                char number[32];
                // Nine significant digits are enough to bring back any float exactly, so going
                // through text costs the value nothing.
                std::snprintf(number, sizeof number, "%.9g", c.plain);
                vst.setParameterText(static_cast<int32_t>(c.index), info.isChoice()
                                                                        ? info.choices.at(static_cast<size_t>(c.plain))
                                                                        : std::string(number));
            }
            const double position =
                anchor.ppq + static_cast<double>(from - anchor.frame) * anchor.tempo / (60.0 * kRate);
            scripted.setTransport(true, anchor.tempo, position, static_cast<double>(from), kRate);
            std::vector<mpc::VstMidiEvent> events;
            for (const Note& n : notes) {
                if (n.frame >= from && n.frame < to) {
                    events.push_back(host::midiEvent(static_cast<int32_t>(n.frame - from), 0x90, 36, n.velocity));
                }
            }
            if (!events.empty()) vst.sendMidi(events);
            vst.processBlock(static_cast<int32_t>(to - from));
            for (size_t c = 0; c < 4; ++c)
                viaVst[c].insert(viaVst[c].end(), vst.outputs[c].begin(), vst.outputs[c].end());
            from = to;
        }
    }
    int channel = 0;
    const int64_t at = firstDifference(viaVst, viaClap, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

}  // namespace

// The run callback of an instance whose plug-in fails, without a host: the
// host's output ports hear silence for the whole run, the run's MIDI is not
// played later, and the failure is counted.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lv2/Instance.h"

namespace {

// Drives an adapter instance around a plug-in that counts the events it gets, fills its outputs
// with 0.5 and then throws while fail is set. The test forges a sequence with one note, sends it
// into a failing run, then clears fail and runs once more without events. The outputs, the
// plug-in's notes and failedBlocks show what is left of the failed run.
class FailingPlugin : public mpc::Plugin {
public:
    FailingPlugin() {
        numOutputs = 2;
        writesEveryOutput = true;
        addParameter(mpc::Parameter());
    }
    void process(const mpc::ProcessContext& context) override {
        notes += context.numEvents;
        for (int32_t c = 0; c < context.numOutputs; ++c) {
            for (int32_t i = 0; i < context.numFrames; ++i) context.outputs[c][i] = 0.5f;
        }
        // Thrown only after the outputs hold 0.5, so the zeros the test expects must be written
        // after the failure.
        if (fail) throw std::runtime_error("process");
    }
    bool fail = false;
    int32_t notes = 0;
};

// The first run, which also activates, and a later one, which renders the
// common way, fail alike.
TEST(Lv2Run, ARunThatFailsIsSilencedItsMidiDroppedAndCounted) {
    for (const bool firstRun : {true, false}) {
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map map = {&ids, [](LV2_URID_Map_Handle h, const char* uri) {
                                // Ids start at 1, as 0 is no valid URID, and emplace keeps the id
                                // of a URI already known: the first URI gets 1, the second 2, and
                                // the first asked again still 1.
                                auto& known = *static_cast<std::map<std::string, LV2_URID>*>(h);
                                return known.emplace(uri, static_cast<LV2_URID>(known.size() + 1)).first->second;
                            }};
        auto owned = std::make_unique<FailingPlugin>();
        // Taken before the move: the instance owns the plug-in from then on, and the test still
        // has to reach fail and notes.
        FailingPlugin& plugin = *owned;
        mpc::lv2::Instance instance(std::move(owned), 48000.0, map, "urn:test#state");
        const mpc::lv2::PortLayout layout{1, 2, 0};

        std::vector<uint64_t> sequence(64);
        LV2_Atom_Forge forge;
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * 8);
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        const uint8_t note[3] = {0x90, 36, 100};
        lv2_atom_forge_frame_time(&forge, 3);
        lv2_atom_forge_atom(&forge, 3, map.map(map.handle, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, note, 3);
        lv2_atom_forge_pop(&forge, &frame);

        std::vector<float> left(16, 1.0f), right(16, 1.0f);
        instance.connect(layout.firstOutput(), left.data());
        instance.connect(layout.firstOutput() + 1, right.data());
        instance.activate();
        if (!firstRun) instance.run(16);
        instance.connect(layout.events(), sequence.data());
        plugin.fail = true;
        instance.run(16);
        EXPECT_EQ(left, std::vector<float>(16, 0.0f)) << firstRun;
        EXPECT_EQ(right, std::vector<float>(16, 0.0f)) << firstRun;
        EXPECT_EQ(plugin.failedBlocks(), 1u) << firstRun;

        plugin.fail = false;
        plugin.notes = 0;
        // With no sequence connected, a note counted in this run could only come from the failed
        // one.
        instance.connect(layout.events(), nullptr);
        instance.run(16);
        EXPECT_EQ(plugin.notes, 0) << firstRun << ": the failed run's note is not played in the next";
        EXPECT_EQ(left, std::vector<float>(16, 0.5f)) << firstRun;
    }
}

}  // namespace

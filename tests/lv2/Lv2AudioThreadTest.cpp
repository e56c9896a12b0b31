// The LV2 run callback allocates nothing: the activation's first run, MIDI
// and positions inside runs, control ports that change between runs, a run
// of no frames and a restored state's pending reset. A control port without
// a buffer leaves its parameter alone.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"
#include "lv2/PortLayout.h"
#include "tests/support/AllocationCounter.h"

// Drives the plug-in through its bare LV2 descriptor, without lilv, so that the tests decide which
// buffer each port has and what happens between runs. One test reads an allocation counter just
// before and just after each run and adds up the differences. The other compares saved state
// chunks to see whether a parameter kept its value when its port lost its buffer. Both take the
// port numbers from the layout and share one URID table.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr uint32_t kFrames = 512;

// The ports as the adapter lays them out for the plug-in's declarations.
mpc::lv2::PortLayout pluginLayout() {
    // Built only to read its counts; it is destroyed on return and is not the instance under test.
    const std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    return {static_cast<uint32_t>(plugin->numParameters()), static_cast<uint32_t>(plugin->numOutputs),
            static_cast<uint32_t>(plugin->numInputs)};
}

// Global because the callbacks that use it capture nothing and ignore their handle or use it for
// other data.
std::map<std::string, LV2_URID> ids;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    // The new id is worked out before the insertion, so the first URI gets 1 and 0 stays free. For
    // a known URI, emplace changes nothing and the old id is returned.
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

TEST(Lv2AudioThread, RunsAllocateNothing) {
    LV2_URID_Map map = {nullptr, &mapUri};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    ASSERT_NE(descriptor, nullptr);
    LV2_Handle plugin = descriptor->instantiate(descriptor, 48000.0, "", features);
    ASSERT_NE(plugin, nullptr);

    const mpc::lv2::PortLayout layout = pluginLayout();
    ASSERT_EQ(layout.numInputs, 0u) << "this test connects no audio inputs";
    std::vector<float> controls(layout.numParams, 0.0f);
    controls[tundrix::kGhost] = 0.0f;
    controls[tundrix::kClock] = 1.0f;
    controls[tundrix::kPattern] = 3.0f;  // Eighths
    controls[tundrix::kRelease] = 200;
    float latency = 0.0f;
    std::vector<std::vector<float>> channels(layout.numOutputs, std::vector<float>(kFrames, 0.0f));
    // Control ports are numbered from 0 in parameter order, so k is both port and index. The
    // plug-in keeps these addresses, so later writes to controls need no new connection, but the
    // vector must not be resized.
    for (uint32_t k = 0; k < layout.numParams; ++k) descriptor->connect_port(plugin, k, &controls[k]);
    descriptor->connect_port(plugin, layout.latency(), &latency);
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        descriptor->connect_port(plugin, layout.firstOutput() + c, channels[c].data());
    }

    // One sequence for every run: notes, and a position inside the run.
    std::vector<uint64_t> sequence(1024);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    // The 1024 words give 8192 bytes, and their type gives the 8-byte alignment that atoms need.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    for (int64_t at : {0, 100, 300}) {
        const uint8_t note[3] = {0x90, 36, 100};
        lv2_atom_forge_frame_time(&forge, at);
        lv2_atom_forge_atom(&forge, 3, map.map(map.handle, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, note, 3);
        // The position follows the note of the same frame, so the events stand at 0, 100, 100 and
        // 300 and never go back in time.
        if (at == 100) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, at);
            lv2_atom_forge_object(&forge, &object, 0, map.map(map.handle, LV2_TIME__Position));
            lv2_atom_forge_key(&forge, map.map(map.handle, LV2_TIME__speed));
            lv2_atom_forge_float(&forge, 1.0f);
            lv2_atom_forge_key(&forge, map.map(map.handle, LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, 133.0f);
            lv2_atom_forge_key(&forge, map.map(map.handle, LV2_TIME__beat));
            lv2_atom_forge_double(&forge, 7.5);
            lv2_atom_forge_pop(&forge, &object);
        }
    }
    lv2_atom_forge_pop(&forge, &frame);
    // Connected once and offered to all 40 runs. In the run of 0 frames every event lies at or
    // beyond the end.
    descriptor->connect_port(plugin, layout.events(), sequence.data());

    // A saved state, restored between runs on the host's thread.
    const auto* state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    std::vector<uint8_t> saved;
    auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                    uint32_t) -> LV2_State_Status {
        auto* bytes = static_cast<std::vector<uint8_t>*>(handle);
        bytes->assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return LV2_STATE_SUCCESS;
    };
    // Taken before activation and before any run, so the chunk holds the state of a fresh
    // instance.
    ASSERT_EQ(state->save(plugin, store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    // Mapping the type here puts it into ids; the retrieve callback looks it up with at, which
    // would throw if it were absent.
    const LV2_URID chunkType = map.map(map.handle, LV2_ATOM__Chunk);
    auto retrieve = [](LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type,
                       uint32_t* flags) -> const void* {
        const auto* bytes = static_cast<const std::vector<uint8_t>*>(handle);
        *size = bytes->size();
        *type = ids.at(LV2_ATOM__Chunk);
        *flags = 0;
        return bytes->data();
    };
    ASSERT_NE(chunkType, 0u);

    // Activation stays outside the counted stretch, while the first run after it is counted.
    descriptor->activate(plugin);
    uint64_t allocations = 0;
    for (int run = 0; run < 40; ++run) {
        if (run == 20) {
            // The restore itself may allocate, as it happens before the counter is read; run 20,
            // which follows it, may not.
            ASSERT_EQ(state->restore(plugin, retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);
        }
        // The level steps through -20 to -14 and the tune through -2 to 2. As 7 and 5 share no
        // factor, a pair of values comes back only after 35 runs; run 8, for example, has -19 and
        // 1.
        controls[tundrix::kLevel] = -20.0f + static_cast<float>(run % 7);
        controls[tundrix::kTune] = static_cast<float>(run % 5) - 2.0f;
        const uint64_t before = allocation::count.load();
        descriptor->run(plugin, run == 10 ? 0 : kFrames);
        allocations += allocation::count.load() - before;
    }
    EXPECT_EQ(allocations, 0u);
    // The variable started at 0, so this also shows that the plug-in wrote to its latency port.
    EXPECT_EQ(latency, 64.0f);
    descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
}

std::vector<uint8_t> savedChunk(const LV2_Descriptor* descriptor, LV2_Handle plugin) {
    const auto* state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    std::vector<uint8_t> saved;
    auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                    uint32_t) -> LV2_State_Status {
        auto* bytes = static_cast<std::vector<uint8_t>*>(handle);
        bytes->assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return LV2_STATE_SUCCESS;
    };
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(state->save(plugin, store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    return saved;
}

// Compares three snapshots: one with no control port connected, one after a run with all of them
// connected, and one after the level port has been set to null. The event and latency ports stay
// unconnected throughout.
TEST(Lv2AudioThread, AControlPortWithoutABufferLeavesItsParameter) {
    LV2_URID_Map map = {nullptr, &mapUri};
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    LV2_Handle plugin = descriptor->instantiate(descriptor, 48000.0, "", features);
    ASSERT_NE(plugin, nullptr);
    const mpc::lv2::PortLayout layout = pluginLayout();
    std::vector<float> controls(layout.numParams, 0.0f);
    std::vector<std::vector<float>> channels(layout.numOutputs, std::vector<float>(kFrames, 0.0f));
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        descriptor->connect_port(plugin, layout.firstOutput() + c, channels[c].data());
    }
    descriptor->activate(plugin);
    // Never connected, then connected, then taken away again with another value in its old buffer.
    descriptor->run(plugin, kFrames);
    const std::vector<uint8_t> defaults = savedChunk(descriptor, plugin);
    for (uint32_t k = 0; k < layout.numParams; ++k) descriptor->connect_port(plugin, k, &controls[k]);
    controls[tundrix::kLevel] = -20.0f;
    descriptor->run(plugin, kFrames);
    const std::vector<uint8_t> set = savedChunk(descriptor, plugin);
    // Shows that the chunk follows the control ports; otherwise the equality at the end would
    // prove nothing.
    EXPECT_NE(set, defaults);
    descriptor->connect_port(plugin, tundrix::kLevel, nullptr);
    // Written to the buffer the port had before. A plug-in still reading the old address would
    // save -30, and one falling back to its default would differ from set too; only a kept -20
    // matches.
    controls[tundrix::kLevel] = -30.0f;
    descriptor->run(plugin, kFrames);
    EXPECT_EQ(savedChunk(descriptor, plugin), set);
    descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
}

}  // namespace

// The CLAP audio thread allocates nothing: process with notes, MIDI,
// parameter values and transports inside the block, a restored state's
// pending reset, ports the host left out, blocks without frames, and
// params.flush while active.

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tools/host/ClapHost.h"

// Drives one plugin instance, made straight from the linked clap_entry, through 200 blocks and
// compares a global allocation count before and after the calls into it. Buffers, events and the
// saved state are ready before the loop, so the only work between the two counts is the plugin's
// own. The same event queue goes into each call, while the transport record moves on after each
// block. The instance sits in an inner scope so that it is gone before deinit.
extern "C" const host::clapabi::clap_plugin_entry_t clap_entry;

namespace {

using namespace host::clapabi;

TEST(ClapAudioThread, ProcessAndActiveFlushAllocateNothing) {
    ASSERT_TRUE(clap_entry.init("in-process"));
    const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory("clap.plugin-factory"));
    {
        host::clap::ClapInstance clap(factory, {});
        const auto* params = clap.extension<clap_plugin_params_t>("clap.params");
        std::vector<uint8_t> state;
        ASSERT_TRUE(clap.saveState(state));
        ASSERT_TRUE(clap.start(48000.0, 2048));

        std::vector<float> channels[4];
        float* pointers[4];
        for (int c = 0; c < 4; ++c) {
            channels[c].assign(2048, 0.0f);
            pointers[c] = channels[c].data();
        }
        clap_audio_buffer_t ports[2] = {{pointers, nullptr, 2, 0, 0}, {pointers + 2, nullptr, 2, 0, 0}};
        host::clap::EventQueue& events = clap.events;
        events.addParam(0, 2, 0.0);
        events.addParam(0, 4, 3.0);
        // The 100 values sit at frames 0 to 495, inside even the 512-frame blocks. Index 15 is
        // never sent: 14 takes its place.
        for (uint32_t k = 0; k < 100; ++k) events.addParam(k * 5, k % 16 == 15 ? 14 : k % 16, 0.01 * k);
        for (uint32_t k = 0; k < 8; ++k) events.addNoteOn(k * 60, 36, 0.8);
        events.addMidi(300, 0x90, 40, 100);
        events.addMidi(301, 0xB0, 123, 0);
        clap_event_transport_t moved = host::clap::transportAt(true, 174.0, 33.0);
        events.addTransport(200, moved);
        clap_event_transport_t transport = host::clap::transportAt(true, 174.0, 0.0);
        const clap_output_events_t out{nullptr,
                                       [](const clap_output_events_t*, const clap_event_header_t*) { return false; }};
        clap_process_t process{};
        process.steady_time = -1;
        process.transport = &transport;
        process.audio_outputs = ports;
        process.audio_outputs_count = 2;
        process.in_events = events.list();
        process.out_events = &out;

        for (int block = 0; block < 200; ++block) {
            // Blocks 49, 99, 149 and 199 have no frames. Of the others, multiples of 3 have 2048
            // and the rest 512.
            process.frames_count = block % 50 == 49 ? 0 : (block % 3 == 0 ? 2048 : 512);
            process.audio_outputs_count = block % 4 == 1 ? 1 : 2;
            process.transport = block % 7 == 3 ? nullptr : &transport;
            if (block == 100) {
                // Loaded before the count is read, so the load may allocate; what is measured is
                // the process call that follows it.
                ASSERT_TRUE(clap.loadState(state));
            }
            const uint64_t before = allocation::count.load();
            ASSERT_EQ(clap.plugin->process(clap.plugin, &process), CLAP_PROCESS_CONTINUE);
            if (block % 10 == 5) params->flush(clap.plugin, events.list(), &out);
            EXPECT_EQ(allocation::count.load(), before) << "block " << block;
            // CLAP counts beats in steps of 2^-31. A 512-frame block adds 512 * 174 / 2880000,
            // about 0.0309 beat, and a block without frames adds nothing.
            transport.song_pos_beats +=
                static_cast<int64_t>(process.frames_count * 174.0 / (60.0 * 48000.0) * 2147483648.0);
        }
    }
    clap_entry.deinit();
}

}  // namespace

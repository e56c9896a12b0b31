// Hosts that do what the format forbids or leaves open, and notes and MIDI
// as hosts send them: calls in the wrong state or thread, null pointers,
// fewer outputs or channels, events at or past the block's end, unknown
// events, lists that claim more events than they hold, blocks without
// frames, hosts without extensions, odd rates and block lengths, transport
// records with junk in fields their flags leave out, many instances.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClapScenarios.h"

namespace {

using namespace claptest;
using namespace host::clapabi;
using host::clap::ClapInstance;

// Puts CLAP instances through wrong, odd and borderline calls and events, then checks the status,
// the values and the sound. Many tests render twice, once the odd way and once a plain way, and
// ask for equal samples, so no stored audio is needed. Others look for NaN left in the buffers to
// learn what was written. Values and notes are queued on clap.events and go out with the next
// flush or block. Small helpers set up an instance whose notes sound and measure what it plays.
bool allFinite(const std::vector<float>& channel, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        if (!std::isfinite(channel[i])) return false;
    }
    return true;
}

// Works on buffers that held NaN before the block: a sample that is still NaN was not written.
// With nothing past from, the range is empty and the answer is true.
bool untouched(const std::vector<float>& channel, size_t from) {
    for (size_t i = from; i < channel.size(); ++i) {
        if (!std::isnan(channel[i])) return false;
    }
    return true;
}

// Ghost off, no clock: every note sounds on both pairs.
void playable(ClapInstance& clap) {
    clap.events.addParam(0, 2, 0.0);
    clap.events.addParam(0, 3, 0.0);
    // Callers use this before start, so the flush reaches an inactive instance and must come from
    // the main thread. The values are then in place when the first block begins.
    clap.flush();
}

double peak(const std::vector<float>& channel) {
    double p = 0.0;
    // std::max keeps p when the sample is NaN, since the comparison is false. A NaN therefore goes
    // unseen here, and finiteness has to be checked with allFinite.
    for (const float s : channel) p = std::max(p, std::fabs(static_cast<double>(s)));
    return p;
}

// Each case gets an instance of its own, so it may leave it active, inactive or half started. A
// refused call returns false or CLAP_PROCESS_ERROR and must leave the state as it was; several
// cases show this by starting or processing normally afterwards.
TEST(ClapMisbehaviour, CallsInTheWrongStateAreRefusedOrHarmless) {
    struct Case {
        const char* what;
        std::function<void(ClapInstance&)> act;
    };
    const Case cases[] = {
        {"process before activate",
         [](ClapInstance& c) {
             c.outputs.assign(4, {});
             EXPECT_EQ(c.processBlock(64), CLAP_PROCESS_ERROR);
             // The error status does not excuse the buffers: a host may play them anyway, so all
             // 64 samples of each channel must be finite.
             for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(allFinite(c.outputs[ch], 64)) << "silenced";
         }},
        {"process before start_processing",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.plugin->activate(c.plugin, 48000.0, 1, 256));
             c.outputs.assign(4, {});
             EXPECT_EQ(c.processBlock(64), CLAP_PROCESS_ERROR);
             // Processing was never started, so there is nothing to stop first and the instance
             // may be deactivated directly.
             c.plugin->deactivate(c.plugin);
         }},
        {"activate twice",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(48000.0, 256));
             EXPECT_FALSE(c.plugin->activate(c.plugin, 44100.0, 1, 256));
             EXPECT_EQ(c.processBlock(64), CLAP_PROCESS_CONTINUE);
         }},
        {"activate with no rate, a negative or endless one, or no frames",
         [](ClapInstance& c) {
             // NaN fails every ordered comparison, so a check for rate <= 0 alone would let it in;
             // it is tried beside zero, a negative rate and infinity. None of these refusals may
             // leave the instance active, or the start at the end would fail.
             for (const double rate : {0.0, -44100.0, std::nan(""), double{INFINITY}}) {
                 EXPECT_FALSE(c.plugin->activate(c.plugin, rate, 1, 256)) << rate;
             }
             EXPECT_FALSE(c.plugin->activate(c.plugin, 44100.0, 1, 0));
             EXPECT_TRUE(c.start(44100.0, 256));
         }},
        {"deactivate, stop and reset while inactive, then a normal start",
         [](ClapInstance& c) {
             c.plugin->deactivate(c.plugin);
             c.plugin->stop_processing(c.plugin);
             c.plugin->reset(c.plugin);
             EXPECT_FALSE(c.plugin->start_processing(c.plugin));
             ASSERT_TRUE(c.start(44100.0, 128));
             EXPECT_EQ(c.processBlock(128), CLAP_PROCESS_CONTINUE);
         }},
        {"deactivate while processing is refused",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(44100.0, 128));
             // CLAP wants stop_processing before deactivate. The call returns nothing, so only the
             // block after it can show that the instance is still processing.
             c.plugin->deactivate(c.plugin);
             EXPECT_EQ(c.processBlock(128), CLAP_PROCESS_CONTINUE);
         }},
        {"init twice", [](ClapInstance& c) { EXPECT_FALSE(c.plugin->init(c.plugin)); }},
        {"a null process record",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(44100.0, 128));
             EXPECT_EQ(c.plugin->process(c.plugin, nullptr), CLAP_PROCESS_ERROR);
         }},
        {"null records and buffers to the extensions",
         [](ClapInstance& c) {
             const auto* params = c.extension<clap_plugin_params_t>("clap.params");
             EXPECT_FALSE(params->get_info(c.plugin, 0, nullptr));
             EXPECT_FALSE(params->get_value(c.plugin, 0, nullptr));
             EXPECT_FALSE(params->value_to_text(c.plugin, 0, 0.0, nullptr, 10));
             char one[1] = {'x'};
             // One byte has room for the terminator alone, so the call succeeds with an empty
             // string. The null buffer above fails although it claims ten bytes.
             EXPECT_TRUE(params->value_to_text(c.plugin, 0, 0.0, one, 1));
             EXPECT_EQ(one[0], '\0');
             EXPECT_FALSE(params->text_to_value(c.plugin, 0, nullptr, nullptr));
             params->flush(c.plugin, nullptr, nullptr);
             const auto* state = c.extension<clap_plugin_state_t>("clap.state");
             EXPECT_FALSE(state->save(c.plugin, nullptr));
             EXPECT_FALSE(state->load(c.plugin, nullptr));
             EXPECT_EQ(c.plugin->get_extension(c.plugin, nullptr), nullptr);
             EXPECT_EQ(c.plugin->get_extension(nullptr, "clap.params"), nullptr);
             EXPECT_FALSE(c.plugin->activate(nullptr, 44100.0, 1, 64));
         }},
        {"no output buffers, or a port without channels",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(44100.0, 128));
             c.nullOutputs = true;
             // Having nowhere to write is no error: the block still runs and reports that it goes
             // on.
             EXPECT_EQ(c.processBlock(128), CLAP_PROCESS_CONTINUE);
             c.nullOutputs = false;
             c.nullChannelArray = true;
             EXPECT_EQ(c.processBlock(128), CLAP_PROCESS_CONTINUE);
         }},
        {"a block longer than activation allowed",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(44100.0, 64));
             c.outputPorts = 1;
             // 5000 frames against an activated limit of 64: the block may be neither refused nor
             // cut short, and its samples must be finite right to the last.
             EXPECT_EQ(c.processBlock(5000), CLAP_PROCESS_CONTINUE);
             EXPECT_TRUE(allFinite(c.outputs[0], 5000));
         }},
        {"a record that is not one of ours handed back",
         [](ClapInstance& c) {
             ASSERT_TRUE(c.start(44100.0, 64));
             const clap_plugin_t* ours = c.plugin;
             // The copy shares our plugin_data and process function; only its address and its init
             // differ, so the plugin has nothing else to tell it by. It is a local variable, so
             // c.plugin must point to our own record again before the case ends.
             clap_plugin_t other = *ours;
             other.init = [](const clap_plugin_t*) { return true; };
             c.plugin = &other;
             EXPECT_EQ(c.processBlock(64), CLAP_PROCESS_ERROR);
             c.plugin = ours;
             EXPECT_EQ(c.processBlock(64), CLAP_PROCESS_CONTINUE);
         }},
        {"destroyed while processing", [](ClapInstance& c) { ASSERT_TRUE(c.start(44100.0, 64)); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ClapInstance clap(clapModule());
        test.act(clap);
    }
}

// A host that checks threads has main-thread calls from its audio thread refused.
TEST(ClapMisbehaviour, MainThreadCallsFromAnotherThreadAreRefused) {
    ClapInstance clap(clapModule());
    std::vector<uint8_t> state;
    // Saved on the main thread beforehand, so that the load on the other thread is refused for its
    // thread and not for its bytes.
    ASSERT_TRUE(clap.saveState(state));
    std::thread other([&] {
        EXPECT_FALSE(clap.plugin->activate(clap.plugin, 44100.0, 1, 64));
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(clap.saveState(bytes));
        EXPECT_FALSE(clap.loadState(state));
        // CLAP lets any thread ask for an extension. It is the call through it that belongs to the
        // main thread.
        const auto* load = clap.extension<clap_plugin_preset_load_t>("clap.preset-load/2");
        EXPECT_FALSE(load->from_location(clap.plugin, 1, nullptr, "Soft Sub"));
        // A flush while inactive belongs to the main thread too.
        clap.events.addParam(0, 5, 7.0);
        clap.flush();
    });
    other.join();
    // The 7.0 flushed from the other thread was dropped. The start after it shows that the refused
    // activate left nothing behind that blocks a proper one.
    EXPECT_EQ(clap.value(5), 0.0);
    EXPECT_TRUE(clap.start(44100.0, 64));
}

// Qtractor hands over the main port only, or a host one channel of a port:
// what it gets is what a full host gets there.
TEST(ClapMisbehaviour, FewerPortsOrChannelsGetWhatTheyAskedFor) {
    struct Layout {
        uint32_t ports, channels;
    };
    auto render = [](Layout layout) {
        ClapInstance clap(clapModule());
        playable(clap);
        clap.outputPorts = layout.ports;
        clap.channelsPerPort = layout.channels;
        clap.slack = 8;
        EXPECT_TRUE(clap.start(44100.0, 700));
        return clap.render(20000, 700, [&](int64_t first, int32_t) {
            if (first == 0) clap.events.addNoteOn(10, 36, 1.0);
            // The callback sees only block starts, so 7000 has to be a multiple of 700. This note
            // then sounds at frame 7003.
            if (first == 7000) clap.events.addNoteOn(3, 36, 0.5);
        });
    };
    // A port's channel count holds, whatever its array holds past it.
    {
        ClapInstance clap(clapModule());
        playable(clap);
        clap.channelsPerPort = 1;
        ASSERT_TRUE(clap.start(44100.0, 256));
        Channels host(4, std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
        // All four pointers are real, though each port declares one channel. A plugin that went by
        // the array instead of the count would write over the NaN in channels 1 and 3.
        float* channels[4] = {host[0].data(), host[1].data(), host[2].data(), host[3].data()};
        clap.events.addNoteOn(0, 36, 1.0);
        EXPECT_EQ(clap.processInto(channels, 256), CLAP_PROCESS_CONTINUE);
        EXPECT_GT(peak(host[0]), 0.01);
        EXPECT_GT(peak(host[2]), 0.01);
        for (const int untouched : {1, 3}) {
            EXPECT_TRUE(
                std::all_of(host[untouched].begin(), host[untouched].end(), [](float x) { return std::isnan(x); }))
                << "channel " << untouched;
        }
    }
    const Channels full = render({2, 2});
    EXPECT_GT(peak(full[0]), 0.01);
    EXPECT_GT(peak(full[2]), 0.01);
    for (const Layout layout : {Layout{1, 2}, Layout{2, 1}, Layout{1, 1}, Layout{0, 2}}) {
        const Channels part = render(layout);
        // Outputs keep the place 2 * port + channel in every layout, so with one channel a port
        // the second port is still at index 2. With no ports at all nothing is compared, and the
        // render only has to finish.
        for (uint32_t p = 0; p < layout.ports; ++p) {
            for (uint32_t c = 0; c < layout.channels; ++c) {
                EXPECT_EQ(part[2 * p + c], full[2 * p + c])
                    << layout.ports << " ports, " << layout.channels << " channels";
            }
        }
    }
}

// A port's constant mask marks its channels only where the whole block is
// zeros: both pairs at rest before a hit, the main pair while Ghost holds it
// shut, neither pair of a block that sounds; also with one channel a port.
// (A channel the host gave no buffer may be marked: that tells it nothing.)
TEST(ClapPorts, ConstantMasksMarkOnlyChannelsSilentThroughTheBlock) {
    constexpr uint32_t kGhost = 2;
    constexpr uint32_t kFrames = 256;
    for (const uint32_t channels : {2u, 1u}) {
        SCOPED_TRACE(channels);
        ClapInstance clap(clapModule());
        clap.channelsPerPort = channels;
        ASSERT_TRUE(clap.start(44100.0, kFrames));
        // Gives 3 for two channels and 1 for one. Masking with it drops the bits of channels the
        // host gave no buffer for, which may be set or not.
        const uint64_t all = (1u << channels) - 1u;
        for (int block = 0; block < 30; ++block) {
            if (block == 10) clap.events.addNoteOn(0, 36, 1.0);
            if (block == 20) clap.events.addParam(0, kGhost, 0.0);
            ASSERT_EQ(clap.processBlock(kFrames), CLAP_PROCESS_CONTINUE);
            uint64_t masks[2] = {clap.constantMask(0) & all, clap.constantMask(1) & all};
            for (uint32_t p = 0; p < 2; ++p) {
                for (uint32_t c = 0; c < channels; ++c) {
                    const std::vector<float>& out = clap.outputs[2 * p + c];
                    const bool zeros =
                        std::all_of(out.begin(), out.begin() + kFrames, [](float x) { return x == 0.0f; });
                    // This checks one direction only: a marked channel must be zeros. Zeros
                    // without a mark pass here, and the exact masks are asked for below.
                    if ((masks[p] >> c) & 1u) {
                        EXPECT_TRUE(zeros) << "block " << block << " port " << p;
                    }
                }
            }
            // The note comes in block 10 and Ghost goes off in block 20. With two channels the
            // main mask is therefore 3 up to block 19 and 0 after, though the other pair already
            // sounds from block 10.
            EXPECT_EQ(masks[0], block < 20 ? all : 0) << "block " << block;
            // The key is at rest once a block has found it so.
            if (block > 0) {
                EXPECT_EQ(masks[1], block < 10 ? all : 0) << "block " << block;
            }
        }
    }
}

TEST(ClapMisbehaviour, NothingPastTheBlockIsWritten) {
    ClapInstance clap(clapModule());
    playable(clap);
    // The slack lies behind the block but still inside the buffer, so a write past the end shows
    // as a lost NaN.
    clap.slack = 32;
    ASSERT_TRUE(clap.start(48000.0, 512));
    // One frame is the shortest block that sounds, 63 to 65 lie around 64, and 511 stops one short
    // of the activated length. Each block gets a note, so there is something to write.
    for (const uint32_t frames : {1u, 63u, 64u, 65u, 511u, 512u}) {
        clap.events.addNoteOn(0, 36, 1.0);
        ASSERT_EQ(clap.processBlock(frames), CLAP_PROCESS_CONTINUE);
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(allFinite(clap.outputs[c], frames)) << frames;
            EXPECT_TRUE(untouched(clap.outputs[c], frames)) << frames;
        }
    }
}

// Events at or past the block's end play at its last frame; events the
// adapter does not know, of another space or too short for their type are
// passed over; a block without frames takes its values.
TEST(ClapMisbehaviour, OddEventsArePlayedAtTheEdgeOrPassedOver) {
    // Only the first 64-frame block gets the events. The blocks after it run with nothing queued,
    // so a difference in sound comes from that one list.
    auto render = [](const std::function<void(host::clap::EventQueue&)>& firstBlock) {
        ClapInstance clap(clapModule());
        playable(clap);
        EXPECT_TRUE(clap.start(44100.0, 64));
        return clap.render(20000, 64, [&](int64_t first, int32_t) {
            if (first == 0) firstBlock(clap.events);
        });
    };
    const Channels atEnd = render([](host::clap::EventQueue& e) { e.addNoteOn(63, 36, 1.0); });
    EXPECT_GT(peak(atEnd[0]), 0.01);
    // Carried over, time 64 would be frame 0 of the next block and the sound would start one
    // sample late. Equal renders show that it is held at frame 63 instead, and so is the largest
    // time the field can take.
    for (const uint32_t late : {64u, 65u, 1000u, UINT32_MAX}) {
        EXPECT_EQ(render([&](host::clap::EventQueue& e) { e.addNoteOn(late, 36, 1.0); }), atEnd) << late;
    }
    // A note at a value's frame plays with the value, whichever comes first in the list.
    const Channels valueFirst = render([](host::clap::EventQueue& e) {
        e.addParam(40, 5, 9.0);
        e.addNoteOn(40, 36, 1.0);
    });
    const Channels noteFirst = render([](host::clap::EventQueue& e) {
        e.addNoteOn(40, 36, 1.0);
        e.addParam(40, 5, 9.0);
    });
    EXPECT_EQ(noteFirst, valueFirst);
    // Without this the comparison above could pass with the value ignored in both orders: 9.0 has
    // to change the sound.
    EXPECT_NE(valueFirst, render([](host::clap::EventQueue& e) { e.addNoteOn(40, 36, 1.0); }));
    const Channels quiet = render([](host::clap::EventQueue&) {});
    const Channels passedOver = render([](host::clap::EventQueue& e) {
        uint8_t bytes[64] = {};
        clap_event_header_t unknown{sizeof bytes, 0, 0, 99, 0};
        std::memcpy(bytes, &unknown, sizeof unknown);
        e.addRaw(bytes, sizeof bytes);
        clap_event_note_t otherSpace{};
        otherSpace.header = {sizeof otherSpace, 0, 7, CLAP_EVENT_NOTE_ON, 0};
        otherSpace.key = 36;
        otherSpace.velocity = 1.0;
        e.addRaw(&otherSpace, sizeof otherSpace);
        clap_event_note_t shortNote = otherSpace;
        // A size of 16 covers the header alone, so key and velocity lie outside what the event
        // says it holds, although the bytes are there.
        shortNote.header = {16, 0, 0, CLAP_EVENT_NOTE_ON, 0};
        e.addRaw(&shortNote, sizeof shortNote);
        e.addMidi(0, 0x90, 36, 100, 3);  // another port
        e.addNote(CLAP_EVENT_NOTE_ON, 0, 36, 1.0, 0, 2);
        e.addParam(0, 5, 12.0, 3);
        uint8_t sysex[40] = {};
        clap_event_header_t sysexHeader{sizeof sysex, 0, 0, CLAP_EVENT_MIDI_SYSEX, 0};
        std::memcpy(sysex, &sysexHeader, sizeof sysexHeader);
        e.addRaw(sysex, sizeof sysex);
    });
    EXPECT_EQ(passedOver, quiet);

    ClapInstance clap(clapModule());
    ASSERT_TRUE(clap.start(44100.0, 64));
    clap.events.addParam(0, 5, 4.0);
    clap.events.addNoteOn(0, 36, 1.0);
    EXPECT_EQ(clap.processBlock(0), CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR(clap.value(5), 4.0, 1e-5);
}

// NOTE_ON plays as a MIDI note-on with velocity round(v * 127); NOTE_OFF,
// CHOKE, NOTE_END and wildcard notes play nothing; MIDI events take the VST
// 2.4 road, controllers 120 and 123 silencing.
TEST(ClapNotes, NotesAndMidiPlayAsTheVstModulePlaysMidi) {
    Scenario scenario{"notes", {{"ghost", 0.0f}, {"clock", 0.0f}, {"kick", 2.0f}}, false, 120.0, 0.0, 0, {}};
    std::vector<double> sent;
    // Velocities 1, 10, 19 and so on to 127 are 15 steps, each in three variants: 45 notes, 5000
    // frames apart. scenario.frames doubles as the place of the next note while the list grows.
    for (int velocity = 1; velocity <= 127; velocity += 9) {
        for (const double off : {0.0, -0.45, 0.45}) {
            scenario.notes.push_back({scenario.frames, static_cast<uint8_t>(velocity)});
            // The offset stays under half a step, so rounding gives the whole velocity again: 9.55
            // / 127 plays as 10. At the top, 127.45 / 127 is a little over 1 and must still play
            // as 127.
            sent.push_back((velocity + off) / 127.0);
            scenario.frames += 5000;
        }
    }
    scenario.frames += 20000;
    const std::vector<int32_t> sizes = blockSizes(scenario.frames, 256);
    const Channels vst2 = renderVst2(scenario, sizes, Given::BeforeStart);

    // Plays the same list through CLAP twice: as note events with the uneven velocities, or as
    // MIDI bytes with the whole ones. Both must match the one VST render.
    auto renderWith = [&](bool asMidi) {
        const std::vector<PlainSetting> settings = plainSettings(scenario);
        ClapInstance clap(clapModule());
        for (const PlainSetting& s : settings) clap.events.addParam(0, s.index, s.plain);
        clap.flush();
        EXPECT_TRUE(clap.start(kRate, 256));
        return clap.render(scenario.frames, 256, [&](int64_t first, int32_t frames) {
            for (size_t k = 0; k < scenario.notes.size(); ++k) {
                const int64_t frame = scenario.notes[k].frame;
                if (frame < first || frame >= first + frames) continue;
                const uint32_t at = static_cast<uint32_t>(frame - first);
                if (asMidi) {
                    clap.events.addMidi(at, 0x90, 36, scenario.notes[k].velocity);
                    // A note-off on the very frame of its note-on must not shorten or mute the
                    // sound.
                    clap.events.addMidi(at, 0x80, 36, 0);
                } else {
                    clap.events.addNote(CLAP_EVENT_NOTE_ON, at, 36, sent[k], 0, 0, 7);
                    clap.events.addNote(CLAP_EVENT_NOTE_OFF, at, 36, 0.0, 0, 0, 7);
                    clap.events.addNote(CLAP_EVENT_NOTE_CHOKE, at, -1, 0.0, -1, -1, -1);
                    // The wildcard note-ons carry full velocity, so if even one of them played,
                    // the samples would no longer match the VST render.
                    clap.events.addNote(CLAP_EVENT_NOTE_ON, at, -1, 1.0, 0, 0, -1);
                    clap.events.addNote(CLAP_EVENT_NOTE_ON, at, 36, 1.0, -1, 0, -1);
                    clap.events.addNote(CLAP_EVENT_NOTE_ON, at, 36, 1.0, 0, -1, -1);
                    clap.events.addNote(CLAP_EVENT_NOTE_END, at, 36, 0.0);
                }
            }
        });
    };
    int channel = 0;
    int64_t at = firstDifference(vst2, renderWith(false), channel);
    EXPECT_EQ(at, -1) << "CLAP notes: channel " << channel << " differs first at frame " << at;
    at = firstDifference(vst2, renderWith(true), channel);
    EXPECT_EQ(at, -1) << "MIDI notes: channel " << channel << " differs first at frame " << at;

    // A velocity of 0 (as Qtractor sends a MIDI note-on of velocity 0) plays nothing.
    ClapInstance silent(clapModule());
    playable(silent);
    ASSERT_TRUE(silent.start(kRate, 512));
    const Channels none = silent.render(10000, 512, [&](int64_t first, int32_t) {
        if (first == 0) silent.events.addNoteOn(0, 36, 0.0);
        // Times 127 this is just under 0.5, so it rounds to velocity 0 and must stay as silent as
        // a plain 0.
        if (first == 0) silent.events.addNoteOn(1, 36, 0.5 / 127.0 - 1e-9);
    });
    EXPECT_EQ(peak(none[0]), 0.0);
}

TEST(ClapNotes, MidiControllers120And123Silence) {
    for (const uint8_t controller : {120, 123}) {
        ClapInstance clap(clapModule());
        playable(clap);
        clap.events.addParam(0, 1, 3.0);  // a long model
        clap.flush();
        ASSERT_TRUE(clap.start(kRate, 500));
        const Channels out = clap.render(30000, 500, [&](int64_t first, int32_t) {
            if (first == 0) clap.events.addNoteOn(0, 36, 1.0);
            // 0xB5 is a controller on the sixth MIDI channel, while the note came without one
            // being named; the silencing is not tied to the first channel.
            if (first == 10000) clap.events.addMidi(77, 0xB5, controller, 0);
        });
        // The voice still sounds just before the controller arrives, so the silence after it is
        // not simply the end of the note.
        EXPECT_NE(out[0][10000], 0.0f);
        // The sound gets 64 frames after the event to die away. From frame 10142 on, each sample
        // must be exactly zero.
        for (int64_t i = 10000 + 77 + 64 + 1; i < 30000; ++i)
            ASSERT_EQ(out[0][i], 0.0f) << int(controller) << " at " << i;
    }
}

// A list whose size claims INT_MAX (or more than it has), with null or
// empty items past its real events, is read to our limits and no further:
// the block ends, and the real events count.
TEST(ClapMisbehaviour, ListsThatClaimMoreThanTheyHoldDoNotStallABlock) {
    struct Case {
        const char* what;
        // The size the list reports, whatever it really holds. junk then chooses what it hands out
        // past the real events: empty headers or null.
        uint32_t claimed;
        bool junk;
        int params, notes;
    };
    const Case cases[] = {
        {"INT_MAX, null past the real ones", INT_MAX, false, 3, 2},
        {"UINT32_MAX, empty headers past them", UINT32_MAX, true, 3, 2},
        {"INT_MAX over 5000 parameter points", INT_MAX, true, 5000, 0},
        {"INT_MAX over 1500 MIDI notes", INT_MAX, false, 0, 1500},
    };
    for (const Case& test : cases) {
        ClapInstance clap(clapModule());
        playable(clap);
        ASSERT_TRUE(clap.start(44100.0, 4096));
        // The values run through 24 steps from -12 to 11. With 5000 points the frame wraps, so
        // points 4096 to 4999 fall on frames 0 to 903 again.
        for (int k = 0; k < test.params; ++k) clap.events.addParam(static_cast<uint32_t>(k % 4096), 5, (k % 24) - 12.0);
        for (int k = 0; k < test.notes; ++k) clap.events.addMidi(static_cast<uint32_t>(k), 0x90, 36, 100);
        clap.events.lies = true;
        clap.events.claimedSize = test.claimed;
        clap.events.lyingGivesJunk = test.junk;
        EXPECT_EQ(clap.processBlock(4096), CLAP_PROCESS_CONTINUE) << test.what;
        if (test.notes > 0) {
            EXPECT_GT(peak(clap.outputs[2]), 0.0) << test.what << ": the notes before the lie play";
        }
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(allFinite(clap.outputs[c], 4096)) << test.what;
        if (test.params > 0) {
            // The last point the block keeps is its 4096th, none beyond it.
            const int last = std::min(test.params, 4096) - 1;
            // With 5000 points the last one kept is number 4095, and 4095 % 24 = 15 gives 3.0. Had
            // all of them counted, 4999 % 24 = 7 would give -5.0, so the two outcomes can be told
            // apart.
            EXPECT_NEAR(clap.value(5), (last % 24) - 12.0, 1e-5) << test.what;
        }
        clap.events.lies = false;
    }
}

// A reset starts voices, limiter, clock and transport afresh: what follows
// plays as a fresh instance plays it, also where the host's records go on
// alike the ones before. After a call without a transport the next record is
// followed afresh too: as a record of the same meaning in other figures (a
// meter of 8/8 for 4/4) is.
TEST(ClapTransport, AfterAResetOrACallWithoutTransportTheRecordIsFollowedAfresh) {
    constexpr int64_t kHalf = 30000;
    const double frameToBeat = 120.0 / (60.0 * 44100.0);
    // Ghost off, the pattern playing.
    auto ghostOff = [](ClapInstance& clap) {
        clap.events.addParam(0, 2, 0.0);
        clap.flush();
        EXPECT_TRUE(clap.start(44100.0, 256));
    };
    auto play = [&](ClapInstance& clap, int64_t from, int64_t gap, uint16_t eighths) {
        return clap.render(kHalf, 256, [&, from, gap, eighths](int64_t first, int32_t) {
            const int64_t at = from + first;
            // A gap of -1 matches no frame, so each block has a transport. The gap used below,
            // 10240, is the start of block 40, and it has to be a block start because at takes no
            // other values.
            clap.hasTransport = at != gap;
            clap.transport = host::clap::transportAt(true, 120.0, at * frameToBeat, at / 44100.0);
            if (at > gap) clap.transport.tsig_num = clap.transport.tsig_denom = eighths;
        });
    };
    ClapInstance reset(clapModule());
    ghostOff(reset);
    play(reset, 0, -1, 4);
    // The instance stays active and goes on at frame 30000. The fresh one begins with that same
    // record, so only something left over from the first half could make the two differ.
    reset.plugin->reset(reset.plugin);
    const Channels afterReset = play(reset, kHalf, -1, 4);
    ClapInstance fresh(clapModule());
    ghostOff(fresh);
    const Channels fromFresh = play(fresh, kHalf, -1, 4);
    // Guards against two silent renders, which would be equal whatever the reset did.
    EXPECT_GT(peak(fromFresh[0]), 0.01);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(afterReset[c], fromFresh[c]) << "after a reset, channel " << c;

    constexpr int64_t kGap = 256 * 40;
    ClapInstance alike(clapModule());
    ghostOff(alike);
    const Channels afterGap = play(alike, 0, kGap, 4);
    ClapInstance other(clapModule());
    ghostOff(other);
    const Channels otherFigures = play(other, 0, kGap, 8);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(afterGap[c], otherFigures[c]) << "after a call without, channel " << c;
}

// Fields whose flag is clear may hold anything: the block plays as with
// the same flags over clean fields. Without a transport, notes play and the
// pattern stays still.
TEST(ClapTransport, JunkInFieldsWithoutTheirFlagsIsIgnored) {
    auto render = [](const std::function<void(clap_event_transport_t&, int64_t)>& fill, bool none = false) {
        ClapInstance clap(clapModule());
        clap.events.addParam(0, 2, 0.0);
        clap.flush();
        EXPECT_TRUE(clap.start(44100.0, 256));
        return clap.render(60000, 256, [&](int64_t first, int32_t) {
            clap.hasTransport = !none;
            // The record is cleared before each fill, so nothing from the block before lingers and
            // a field holds only what this fill wrote.
            clap.transport = clap_event_transport_t{};
            fill(clap.transport, first);
            if (first == 25600) clap.events.addNoteOn(0, 36, 1.0);
        });
    };
    const double frameToBeat = 120.0 / (60.0 * 44100.0);
    const double junk[] = {std::nan(""), double{INFINITY}, -1e300, 0.0, 300.0};
    // Entries are used in pairs with the line above. The last pair, 300 BPM and 3 beats, would
    // pass a range check, so only the clear flag says that it does not count.
    const int64_t junkInts[] = {INT64_MIN, INT64_MAX, -1, 0x12345678, 3LL << 31};
    // Without a position the pattern stays still, as with no transport at all.
    const Channels absent = render([](clap_event_transport_t&, int64_t) {}, true);
    for (const uint32_t flags :
         {0u, uint32_t{CLAP_TRANSPORT_IS_PLAYING}, uint32_t{CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO},
          uint32_t{CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE},
          uint32_t{CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TEMPO}}) {
        const bool beats = (flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
        const bool tempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;
        const Channels clean = beats ? render([&](clap_event_transport_t& t, int64_t first) {
            t.flags = flags;
            // With the tempo flag clear, the clean record has 0 here and the dirty one junk, so
            // the two can agree only if neither figure is used.
            t.tempo = tempo ? 120.0 : 0.0;
            t.song_pos_beats = std::llround(first * frameToBeat * kFixedPoint);
        })
                                     : absent;
        for (size_t j = 0; j < 5; ++j) {
            const Channels dirty = render([&](clap_event_transport_t& t, int64_t first) {
                t.flags = flags;
                t.tempo = tempo ? 120.0 : junk[j];
                t.tempo_inc = junk[j];
                t.song_pos_beats = beats ? std::llround(first * frameToBeat * kFixedPoint) : junkInts[j];
                t.song_pos_seconds = junkInts[j];
                t.loop_start_beats = t.loop_end_beats = t.bar_start = junkInts[j];
                t.bar_number = static_cast<int32_t>(junkInts[j]);
                t.tsig_num = static_cast<uint16_t>(j * 1000 + 3);
                t.tsig_denom = static_cast<uint16_t>(j + 7);
            });
            // NaN is unequal to itself, so a junk NaN that reached the samples would fail the
            // comparison too.
            EXPECT_EQ(dirty, clean) << "flags " << flags << ", junk " << j;
        }
    }
    // The note plays, the pattern does not.
    EXPECT_EQ(peak(std::vector<float>(absent[2].begin(), absent[2].begin() + 25600)), 0.0);
    EXPECT_GT(peak(absent[2]), 0.0);
}

// A host that sends float beats once a period, as Qtractor does: every hit
// starts within one sample of where exact positions put it.
TEST(ClapTransport, RoundedPositionsLandHitsWithinASample) {
    Scenario scenario{"pulses", {{"keykind", 1.0f}, {"pattern", 3.0f}}, true, 123.0, 0.0, 8 * 44100, {}};
    const std::vector<int32_t> sizes = blockSizes(scenario.frames, 1024);
    const Channels exact = renderVst2(scenario, sizes, Given::BeforeStart);
    ClapInstance clap(clapModule());
    clap.events.addParam(0, 10, 1.0);
    clap.events.addParam(0, 4, 3.0);
    clap.flush();
    ASSERT_TRUE(clap.start(kRate, 1024));
    const Channels rounded = clap.render(scenario.frames, 1024, [&](int64_t first, int32_t) {
        // Between beats 8 and 16 a float moves in steps of 2^-20, so most positions are slightly
        // off the exact ones the VST render used.
        const float beats = static_cast<float>(ppqAt(scenario, first));
        clap.hasTransport = true;
        clap.transport = host::clap::transportAt(true, static_cast<float>(scenario.tempo), beats, first / kRate);
        clap.transport.bar_number += 1;
    });
    auto onsets = [](const std::vector<float>& channel) {
        std::vector<int64_t> at;
        for (size_t i = 1; i < channel.size(); ++i) {
            // A hit begins where a sample is not zero and the one before it is. This needs exact
            // zeros between hits, and a sound already there at frame 0 is not counted.
            if (channel[i] != 0.0f && channel[i - 1] == 0.0f) at.push_back(static_cast<int64_t>(i));
        }
        return at;
    };
    const std::vector<int64_t> want = onsets(exact[2]);
    const std::vector<int64_t> got = onsets(rounded[2]);
    ASSERT_GT(want.size(), 20u);
    // Must stop the test on a mismatch, as the loop below uses the same index in both lists.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_LE(std::llabs(got[k] - want[k]), 1) << "hit " << k;
}

TEST(ClapMisbehaviour, OddRatesAndBlockLengthsAndAHostWithoutExtensions) {
    ClapInstance::Options bare;
    bare.offerExtensions = false;
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 1234.5678, 8000.0}) {
        ClapInstance clap(clapModule(), bare);
        playable(clap);
        ASSERT_TRUE(clap.start(rate, 16384)) << rate;
        clap.hasTransport = true;
        // Set once, outside the inner loop, which never moves the position on: the blocks run with
        // a transport said to be playing from beat 0.
        clap.transport = host::clap::transportAt(true, 140.0, 0.0);
        for (const uint32_t frames : {1u, 2u, 3u, 16u, 17u, 1000u, 4097u, 16384u}) {
            clap.events.addNoteOn(0, 36, 1.0);
            ASSERT_EQ(clap.processBlock(frames), CLAP_PROCESS_CONTINUE) << rate << " Hz, " << frames;
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(allFinite(clap.outputs[c], frames)) << rate << " Hz, " << frames;
        }
        std::vector<uint8_t> state;
        ASSERT_TRUE(clap.saveState(state));
        EXPECT_TRUE(clap.loadState(state));
        // The host offered no extensions, so after a load the plugin has no way to ask for a
        // rescan and must manage without one.
        EXPECT_EQ(clap.rescans, 0);
    }
}

TEST(ClapMisbehaviour, ManyInstancesAtOnce) {
    std::vector<std::unique_ptr<ClapInstance>> instances;
    for (int k = 0; k < 32; ++k) {
        instances.push_back(std::make_unique<ClapInstance>(clapModule()));
        playable(*instances.back());
        instances.back()->events.addParam(0, 5, k - 12.0);
        instances.back()->flush();
        ASSERT_TRUE(instances.back()->start(48000.0, 256));
    }
    for (int block = 0; block < 10; ++block) {
        // The instances take turns block by block, so anything they shared by mistake would mix
        // their sounds or values.
        for (auto& clap : instances) {
            if (block == 0) clap->events.addNoteOn(0, 36, 1.0);
            ASSERT_EQ(clap->processBlock(256), CLAP_PROCESS_CONTINUE);
        }
    }
    // Each kept its own tune: no two sound alike.
    EXPECT_NE(instances[0]->outputs[2], instances[31]->outputs[2]);
    // This one was sent 31 - 12 = 19 and reads back 12, the top of the range: values above it are
    // held there.
    EXPECT_NEAR(instances[31]->value(5), 12.0, 1e-5);
}

}  // namespace

// What an LV2 host may do that few hosts do, one case to a fresh instance:
// run before activate, ports left unconnected or connected anew, runs of any
// length, odd rates, deep and numerous atoms, garbage states and every cut of
// a saved one. The sanitizer build runs these under ASan and UBSan; here each
// case checks that the plug-in writes its outputs within the run and nothing
// past it, plays finite samples within full scale, and keeps a state whole.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "LilvHost.h"

namespace {

// Far outside full scale, so it serves twice: past the run, any sample written over it shows, and
// within the run, a frame the plug-in failed to write is caught as too loud.
constexpr float kUntouched = 12345.0f;  // fills the room past a run's frames
// How many samples after each output's run are watched; a write further out is left to the
// sanitizers.
constexpr uint32_t kRoom = 64;

// All ids used here come from the one shared map, so an event type or state type always has the
// same number.
lv2host::UridMap& urids() {
    return lv2host::World::shared().urids();
}

uint32_t chunkType() {
    return urids().map(LV2_ATOM__Chunk);
}

// The plug-in's own buffers for its audio and event ports, filled by the case
// and connected by hand, beside the lilv host's control ports.
class RawPorts {
public:
    // Collects the audio ports in index order, so the first entry is the first output, which
    // mainPeak() relies on. A sequence is opened at once, so that a case can add events before its
    // first run.
    explicit RawPorts(lv2host::Plugin& plugin) : plugin(plugin) {
        const LilvPlugin* described = lv2host::World::shared().plugin();
        LilvNode* audio = lilv_new_uri(lv2host::World::shared().world(), LV2_CORE__AudioPort);
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports(described); ++i) {
            if (lilv_port_is_a(described, lilv_plugin_get_port_by_index(described, i), audio)) outputPorts.push_back(i);
        }
        lilv_node_free(audio);
        outputs.resize(outputPorts.size());
        beginSequence(1 << 16);
    }

    // An empty sequence with room for `bytes` of events.
    void beginSequence(size_t bytes) {
        // Counted in 8-byte words, with 64 bytes to spare for the sequence's own header and for
        // the division rounding down: 65536 bytes become 8200 words, or 65600 bytes.
        sequence.assign(bytes / 8 + 8, 0);
        lv2_atom_forge_init(&forge, urids().lv2Map());
        // The forge keeps this pointer, so the vector must not be resized until the sequence is
        // finished. Starting again throws away whatever had been written.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * 8);
        // The frame stays open while events are added; connect() closes it.
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    }
    LV2_Atom_Forge& events() { return forge; }
    void midi(int64_t frame, std::vector<uint8_t> bytes) {
        lv2_atom_forge_frame_time(&forge, frame);
        // Writes the header with the size first, then the bytes, which the forge pads to 8. An
        // empty message is a header alone and needs no padding.
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(bytes.size()), urids().map(LV2_MIDI__MidiEvent));
        if (!bytes.empty()) lv2_atom_forge_write(&forge, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void position(int64_t frame, double beat, float beatsPerMinute) {
        lv2_atom_forge_frame_time(&forge, frame);
        LV2_Atom_Forge_Frame object;
        // The object stays open while its three properties are added, and has to be popped before
        // the next event, or that event would count as part of it.
        lv2_atom_forge_object(&forge, &object, 0, urids().map(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, urids().map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, urids().map(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, beatsPerMinute);
        lv2_atom_forge_key(&forge, urids().map(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, beat);
        lv2_atom_forge_pop(&forge, &object);
    }

    // Output buffers of `frames` and the room after them; connected, with the
    // sequence, to the instance.
    void connect(uint32_t frames) {
        // Closes the sequence that beginSequence() opened, so the two calls must pair up one to
        // one.
        lv2_atom_forge_pop(&forge, &sequenceFrame);
        for (size_t c = 0; c < outputs.size(); ++c) {
            // Refills the whole buffer, the run's own frames included, so nothing left from an
            // earlier run can pass for new output. This may move the buffer, so the port is
            // connected again each time.
            outputs[c].assign(size_t{frames} + kRoom, kUntouched);
            lilv_instance_connect_port(plugin.instance(), outputPorts[c], outputs[c].data());
        }
        lilv_instance_connect_port(plugin.instance(), plugin.eventPort, sequence.data());
    }
    float run(uint32_t frames) {
        connect(frames);
        lilv_instance_run(plugin.instance(), frames);
        check(frames);
        // Events last for one run: the next starts with an empty sequence of the usual size, even
        // after a case has asked for a larger one.
        beginSequence(1 << 16);
        return mainPeak(frames);
    }
    // Stops at the first bad sample, so that a long run gone wrong gives one message and not a
    // million. The finite test is needed as well, because a NaN is not greater than 1.
    void check(uint32_t frames) const {
        for (size_t c = 0; c < outputs.size(); ++c) {
            for (uint32_t n = 0; n < frames; ++n) {
                const float s = outputs[c][n];
                if (!std::isfinite(s) || std::fabs(s) > 1.0f) {
                    ADD_FAILURE() << "output " << c << " frame " << n << " of " << frames << ": " << s;
                    return;
                }
            }
            for (uint32_t n = frames; n < frames + kRoom; ++n) {
                // An exact comparison is right here, because the value was stored and never
                // calculated with.
                if (outputs[c][n] != kUntouched) {
                    ADD_FAILURE() << "output " << c << " written at " << n << ", past a run of " << frames;
                    return;
                }
            }
        }
    }

    // The largest magnitude on the first output in the last run.
    float mainPeak(uint32_t frames) const {
        float peak = 0.0f;
        for (uint32_t n = 0; n < frames; ++n) peak = std::max(peak, std::fabs(outputs[0][n]));
        return peak;
    }

    // Public so that a case can connect these ports to something else itself.
    std::vector<uint32_t> outputPorts;

private:
    lv2host::Plugin& plugin;
    std::vector<std::vector<float>> outputs;
    std::vector<uint64_t> sequence;  // 8-byte aligned
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
};

// The type is asked for only because saveChunk() wants somewhere to put it. A failed save is
// reported, but the bytes are returned all the same.
std::vector<uint8_t> saved(lv2host::Plugin& plugin) {
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    EXPECT_EQ(plugin.saveChunk(bytes, type), LV2_STATE_SUCCESS);
    return bytes;
}

const std::vector<uint8_t> kNoteOn = {0x90, 36, 127};

// A kick on every run, and a loud one: Drive up and the lowest threshold.
void loud(lv2host::Plugin& plugin) {
    plugin.control("threshold") = -24.0f;
    plugin.control("drive") = 100.0f;
}

// One case: the rate to instantiate at and what to do before the closing check. Set the flag to
// false where the case can leave controls or a state under which no note is heard; the sample
// checks in every run apply regardless.
struct HostileCase {
    const char* name;
    double rate;
    std::function<void(lv2host::Plugin&, RawPorts&)> act;
    bool keepsTheSound = true;  // false where the case may restore a silent state
};

const HostileCase kCases[] = {
    {"run before activate", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         // This note arrives before any activation. The run after it must still write its frames,
         // and the second run must work after activating late.
         raw.midi(0, kNoteOn);
         raw.run(256);
         plugin.activate();
         raw.run(256);
     }},
    {"ports connected to NULL, then to new buffers", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         for (uint32_t port : raw.outputPorts) lilv_instance_connect_port(plugin.instance(), port, nullptr);
         lilv_instance_connect_port(plugin.instance(), plugin.eventPort, nullptr);
         lilv_instance_connect_port(plugin.instance(), plugin.latencyPort, nullptr);
         for (uint32_t k = 0; k < plugin.numControls(); ++k)
             lilv_instance_connect_port(plugin.instance(), plugin.controlPort(k), nullptr);
         raw.run(64);  // with the outputs and the events connected anew, the controls not
         // Gives the controls back the host's own values for the second run. The latency port
         // stays at NULL through both, as RawPorts connects only the outputs and the events.
         for (uint32_t k = 0; k < plugin.numControls(); ++k)
             lilv_instance_connect_port(plugin.instance(), plugin.controlPort(k), &plugin.control(k));
         lilv_instance_connect_port(plugin.instance(), plugin.latencyPort, nullptr);
         raw.midi(3, kNoteOn);
         raw.run(512);
     }},
    {"buffers moved between every run, runs of every size", 44100.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         loud(plugin);
         plugin.activate();
         // Lengths on and around 64, near 4096, and the empty run. Growing and shrinking them in
         // turn makes any size remembered from the run before show.
         for (uint32_t frames : {0u, 1u, 2u, 63u, 64u, 65u, 127u, 4095u, 4097u, 1u, 8192u, 65536u}) {
             // The note sits on the last frame of the run. An empty run has none, and 0 - 1 would
             // wrap round to 4294967295.
             if (frames > 0) raw.midi(frames - 1, kNoteOn);
             raw.run(frames);
         }
     }},
    {"a run of a million frames", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         loud(plugin);
         plugin.activate();
         // Fifty notes, the last at frame 980000. The run of a single frame afterwards goes from
         // the longest to nearly the shortest.
         for (int64_t frame = 0; frame < 1000000; frame += 20000) raw.midi(frame, kNoteOn);
         raw.run(1000000);
         raw.run(1);
     }},
    {"activated, deactivated and activated again without a run", 96000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         for (int n = 0; n < 3; ++n) {
             plugin.activate();
             plugin.deactivate();
         }
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.run(300);
     }},
    {"1 Hz", 1.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.position(0, 0.0, 120.0f);
         raw.run(64);
     },
     false},  // the latency alone is a minute
    {"100 Hz", 100.0, [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.run(400);
     }},
    {"8 kHz", 8000.0, [](lv2host::Plugin& plugin, RawPorts& raw) {
         loud(plugin);
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.run(8000);
     }},
    {"768 kHz", 768000.0, [](lv2host::Plugin& plugin, RawPorts& raw) {
         loud(plugin);
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.position(10, 0.0, 300.0f);
         raw.run(20000);
     }},
    {"11.2896 MHz", 11289600.0, [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         raw.midi(0, kNoteOn);
         raw.run(100000);
     }},
    {"a position 200 objects deep", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         LV2_Atom_Forge& forge = raw.events();
         // Sized once and never grown, because the forge keeps pointers to these frames while they
         // are open.
         std::vector<LV2_Atom_Forge_Frame> frames(200);
         lv2_atom_forge_frame_time(&forge, 0);
         lv2_atom_forge_object(&forge, &frames[0], 0, urids().map(LV2_TIME__Position));
         // Each object is the value of the beat property in the one around it, where a number
         // belongs. Only the innermost holds a tempo.
         for (size_t depth = 1; depth < frames.size(); ++depth) {
             lv2_atom_forge_key(&forge, urids().map(LV2_TIME__beat));
             lv2_atom_forge_object(&forge, &frames[depth], 0, urids().map(LV2_TIME__Position));
         }
         lv2_atom_forge_key(&forge, urids().map(LV2_TIME__beatsPerMinute));
         lv2_atom_forge_float(&forge, 140.0f);
         // Closes from the innermost outwards, as the forge requires. The test comes before the
         // decrement takes effect, so an unsigned index ends properly at 0.
         for (size_t depth = frames.size(); depth-- > 0;) lv2_atom_forge_pop(&forge, &frames[depth]);
         raw.midi(1, kNoteOn);
         raw.run(128);
     }},
    {"22,688 positions in one run", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         // Replaces the sequence already open with a larger one. A position written by position()
         // takes 96 bytes with its time stamp, so 160 for each leaves room.
         raw.beginSequence(size_t{22688} * 160);
         // Eight positions share each frame and each has another beat, with tempos going round
         // from 60 to 259, so the transport jumps all the time.
         for (int p = 0; p < 22688; ++p) raw.position(p / 8, p * 0.001, 60.0f + static_cast<float>(p % 200));
         raw.midi(2000, kNoteOn);
         raw.run(4096);
     }},
    {"more MIDI in one run than a block holds, and odd MIDI", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         raw.beginSequence(size_t{5000} * 32);
         for (int e = 0; e < 5000; ++e) {
             // The velocity runs from 1 to 127 and is never 0, since a note-on with velocity 0
             // means note-off.
             if (e % 3 == 0) raw.midi(e / 2, {0x90, static_cast<uint8_t>(e % 128), static_cast<uint8_t>(e % 127 + 1)});
             if (e % 3 == 1) raw.midi(e / 2, {});
             if (e % 3 == 2) raw.midi(e / 2, std::vector<uint8_t>(300, 0xf0));
         }
         raw.run(4096);
     }},
    {"control values far outside their ranges", 44100.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         // Includes values too large for any integer type of 64 bits, a negative one and a
         // denormal. All controls get the same value, and the last one stays set for the closing
         // check.
         const float values[] = {-1e30f, 1e30f, -1.0f, 1e-42f, 0.0f, 65536.0f};
         for (float value : values) {
             for (uint32_t k = 0; k < plugin.numControls(); ++k) plugin.control(k) = value;
             raw.midi(0, kNoteOn);
             raw.run(512);
         }
     },
     false},  // the last values include Ghost on
    {"20,000 garbage states between runs", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         raw.run(64);
         const std::vector<uint8_t> good = saved(plugin);
         // A fixed seed, so that a failure comes back the same on the next run.
         std::mt19937 random(21);
         for (int s = 0; s < 20000; ++s) {
             std::vector<uint8_t> bytes(random() % 700);
             for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
             // Half of them begin as a chunk does, with a small entry count.
             if (s % 2 == 0 && bytes.size() >= 12) {
                 // Takes the first eight bytes from a real state, so that these get past a check
                 // of the beginning and reach the code that reads entries. The count is below 40,
                 // and the size test above makes sure there are twelve bytes to write to.
                 std::copy(good.begin(), good.begin() + 8, bytes.begin());
                 bytes[8] = static_cast<uint8_t>(random() % 40);
                 bytes[9] = bytes[10] = bytes[11] = 0;
             }
             // Every seventh state also comes with the wrong type. The result is not looked at, as
             // random bytes may be accepted or refused; what counts is that the runs in between
             // stay sound.
             plugin.restoreChunk(bytes, s % 7 == 0 ? urids().map(LV2_ATOM__String) : chunkType());
             if (s % 1000 == 0) raw.run(64);
         }
         raw.run(256);
     },
     false},
    {"every cut of a saved state", 48000.0,
     [](lv2host::Plugin& plugin, RawPorts& raw) {
         plugin.activate();
         loud(plugin);
         // LV2 control values reach a plug-in through its ports while it runs, so a run goes
         // before each of the two saves.
         raw.run(64);
         const std::vector<uint8_t> before = saved(plugin);
         lv2host::Plugin source(48000.0);
         // Values that cycle through 0, 0.37, 0.74, 1.11 and 1.48 set this instance apart from the
         // first, so that a cut taken in part can be told from one refused.
         for (uint32_t k = 0; k < source.numControls(); ++k) source.control(k) = 0.37f * static_cast<float>(k % 5);
         source.activate();
         source.run(64);
         const std::vector<uint8_t> full = saved(source);
         // From no bytes at all to one short of the whole.
         for (size_t size = 0; size < full.size(); ++size) {
             const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
             const LV2_State_Status status = plugin.restoreChunk(cut, chunkType());
             // Refused and nothing changed, or (a cut in the closing empty
             // extra block) the whole state.
             const std::vector<uint8_t> now = saved(plugin);
             if (status == LV2_STATE_SUCCESS) {
                 EXPECT_EQ(now, full) << "a cut to " << size << " bytes was taken in part";
                 // Puts the first state back, so that every cut starts from the same place and a
                 // later refusal is compared with the right bytes.
                 ASSERT_EQ(plugin.restoreChunk(before, chunkType()), LV2_STATE_SUCCESS);
             } else {
                 EXPECT_EQ(now, before) << "a cut to " << size << " bytes was refused but changed the state";
             }
             if (size % 50 == 0) raw.run(64);
         }
     }},
};

class Lv2HostileHost : public testing::TestWithParam<HostileCase> {};

TEST_P(Lv2HostileHost, PluginStaysSound) {
    const HostileCase& c = GetParam();
    // Each case gets its own instance, so nothing one case does can reach another.
    lv2host::Plugin plugin(c.rate);
    // A note is heard on the main pair: Ghost and Auto Clock off.
    plugin.control("ghost") = 0.0f;
    plugin.control("clock") = 0.0f;
    RawPorts raw(plugin);
    c.act(plugin, raw);
    // Whatever came before, an ordinary activation and run follow.
    plugin.deactivate();
    plugin.activate();
    raw.midi(0, kNoteOn);
    // At least 2048 frames, and more at high rates to cover 20 ms: 48000 Hz gives 960 and so takes
    // 2048, while 11289600 Hz takes 225792.
    const float peak = raw.run(std::max(2048u, static_cast<uint32_t>(c.rate / 50.0)));
    // The peak is asked for only here; run() has already checked every sample for all cases.
    if (c.keepsTheSound) {
        EXPECT_GT(peak, 0.01f) << "no kick after the case";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2HostileHost, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "11.2896 MHz" becomes "11_2896_MHz". Names that differ
                             // only in punctuation would collide. The cast is there because
                             // isalnum is undefined for negative characters.
                             for (const char* at = info.param.name; *at != '\0'; ++at)
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             return name;
                         });

}  // namespace

// What a host and a validator read of the CLAP file: the entry and its
// factories, the descriptor, the ports, the parameters with their texts and
// flush, latency and tail, the remote-control pages and the factory sounds
// through preset discovery and preset loading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ClapScenarios.h"
#include "core/SoundList.h"
#include "tools/presets/PresetFile.h"

namespace {

using namespace claptest;
using namespace host::clapabi;
using host::clap::ClapInstance;

// Runs on the shared module, which stays loaded for the later tests, so init and deinit must
// balance here. Wrong names and ids are near misses, which shows that lookups compare the whole
// string.
TEST(ClapEntry, InitIsCountedAndOnlyKnownFactoriesAnswer) {
    const clap_plugin_entry_t& entry = clapModule().entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_GE(entry.clap_version.minor, 2u);
    // A second init and its deinit leave the module usable.
    ASSERT_TRUE(entry.init(clapModule().path().c_str()));
    entry.deinit();
    // Asked after the extra deinit on purpose: if that deinit had torn the module down instead of
    // lowering a count, these lookups would no longer be answered.
    EXPECT_NE(entry.get_factory("clap.plugin-factory"), nullptr);
    EXPECT_NE(entry.get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_NE(entry.get_factory("clap.preset-discovery-factory/draft-2"), nullptr);
    // A real CLAP factory this module does not offer, then a trailing space, an empty string and
    // upper case. A prefix or case-blind comparison would let some of these through.
    for (const char* other :
         {"clap.plugin-invalidation-factory/1", "clap.plugin-factory ", "", "CLAP.PLUGIN-FACTORY"}) {
        EXPECT_EQ(entry.get_factory(other), nullptr) << other;
    }
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);

    const clap_plugin_factory_t* factory = clapModule().pluginFactory();
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    // With a count of 1, index 1 is the first one out of range.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    clap_host_t host{};
    host.clap_version = {1, 2, 0};
    // One character short, one too long, wrong case and empty; the host is valid, so the id alone
    // must cause the refusal.
    for (const char* id : {"urn:vazuved:tundri", "urn:vazuved:tundrix ", "URN:VAZUVED:TUNDRIX", ""}) {
        EXPECT_EQ(factory->create_plugin(factory, &host, id), nullptr) << id;
    }
    EXPECT_EQ(factory->create_plugin(factory, &host, nullptr), nullptr);
    // Here the id is right, so the null host must be what stops creation.
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "urn:vazuved:tundrix"), nullptr);
}

TEST(ClapEntry, DescriptorNamesThePlugin) {
    const clap_plugin_descriptor_t& d = clapModule().descriptor();
    EXPECT_STREQ(d.id, "urn:vazuved:tundrix");
    EXPECT_STREQ(d.name, "TUNDRIX");
    EXPECT_STREQ(d.vendor, "Vazuved");
    EXPECT_STREQ(d.version, "1.0.1");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: 0 on a match, npos otherwise. The rest of the description may change freely.
    EXPECT_EQ(std::string(d.description).rfind("A kick-drum instrument", 0), 0u);
    std::vector<std::string> features;
    // The feature list carries no length; it ends at a null pointer, and without that terminator
    // this loop would run past the array.
    for (const char* const* f = d.features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "drum", "synthesizer", "stereo"}));
}

TEST(ClapExtensions, PortsLatencyAndTail) {
    ClapInstance clap(clapModule());
    const auto* audio = clap.extension<clap_plugin_audio_ports_t>("clap.audio-ports");
    // An ASSERT, since the next lines go through the pointer; a failure has to leave the test here
    // instead of crashing it.
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->count(clap.plugin, true), 0u);
    ASSERT_EQ(audio->count(clap.plugin, false), 2u);
    const char* names[] = {"Main", "Key"};
    for (uint32_t i = 0; i < 2; ++i) {
        clap_audio_port_info_t info{};
        ASSERT_TRUE(audio->get(clap.plugin, i, false, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, "stereo");
        // Bit 0 of the flags marks the main port. The other bits are masked off and may be set
        // without failing this check.
        EXPECT_EQ(info.flags & 1u, i == 0 ? 1u : 0u) << "only Main is the main port";
        // UINT32_MAX is CLAP's invalid id: no output shares its buffer with an input, which fits a
        // plug-in with no audio inputs.
        EXPECT_EQ(info.in_place_pair, UINT32_MAX);
    }
    clap_audio_port_info_t none{};
    // Index 2 is one past the two outputs. The next call asks for input 0, which must fail because
    // the input count is 0; both flags must therefore be honoured by get as well as by count.
    EXPECT_FALSE(audio->get(clap.plugin, 2, false, &none));
    EXPECT_FALSE(audio->get(clap.plugin, 0, true, &none));

    const auto* notes = clap.extension<clap_plugin_note_ports_t>("clap.note-ports");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(clap.plugin, false), 0u);
    ASSERT_EQ(notes->count(clap.plugin, true), 1u);
    clap_note_port_info_t note{};
    ASSERT_TRUE(notes->get(clap.plugin, 0, true, &note));
    // Dialects are bits, 1 for CLAP and 2 for MIDI, so supporting both gives 3, while the
    // preferred one is a single bit.
    EXPECT_EQ(note.supported_dialects, 3u) << "CLAP and MIDI";
    EXPECT_EQ(note.preferred_dialect, 1u) << "CLAP";

    const auto* latency = clap.extension<clap_plugin_latency_t>("clap.latency");
    ASSERT_NE(latency, nullptr);
    // Latency and tail are read after activation, as both are counted in samples and the tail
    // bounds below assume this rate of 48000.
    ASSERT_TRUE(clap.start(48000.0, 512));
    EXPECT_EQ(latency->get(clap.plugin), 64u);
    const auto* tail = clap.extension<clap_plugin_tail_t>("clap.tail");
    ASSERT_NE(tail, nullptr);
    // The longest hit rings for seconds; the tail covers it and the latency.
    const uint32_t frames = tail->get(clap.plugin);
    // At 48000 samples a second the bounds mean more than 1 second and less than 30, so the tail
    // can be retuned without touching the test, but neither zero nor an endless tail passes.
    EXPECT_GT(frames, 48000u);
    EXPECT_LT(frames, 48000u * 30);
    EXPECT_EQ(clap.extension<void>("clap.render"), nullptr);
    EXPECT_EQ(clap.extension<void>("clap.gui"), nullptr);
}

// One row of the expected parameter table. The flags are compared as a whole, so a bit missing
// from the row fails as surely as one too many.
struct Expected {
    const char* name;
    const char* module;
    double min, max, def;
    uint32_t flags;
};

constexpr uint32_t kStepped = CLAP_PARAM_IS_STEPPED, kAuto = CLAP_PARAM_IS_AUTOMATABLE, kEnum = CLAP_PARAM_IS_ENUM;

TEST(ClapParams, TheTableInOrderWithRangesDefaultsAndFlags) {
    // A row's position is both the index and the id of its parameter, and the other tests rely on
    // these numbers: 0 is Kick Level, 5 Tune, 14 Swing. Inserting or moving a row changes ids that
    // hosts use for automation. Trigger is the one row without the automatable flag.
    const Expected expected[] = {
        {"Kick Level", "Sound", -40, 6, -9, kAuto},
        {"Kick", "Sound", 0, 9, 0, kAuto | kStepped | kEnum},
        {"Ghost", "Output", 0, 1, 1, kAuto | kStepped},
        {"Auto Clock", "Pattern", 0, 1, 1, kAuto | kStepped},
        {"Pattern", "Pattern", 0, 4, 0, kAuto | kStepped | kEnum},
        {"Tune", "Sound", -12, 12, 0, kAuto},
        {"Decay", "Sound", 30, 200, 100, kAuto},
        {"Click", "Sound", 0, 100, 35, kAuto},
        {"Drive", "Sound", 0, 100, 12, kAuto},
        {"Key Level", "Output", -24, 0, -6, kAuto},
        {"Key Signal", "Output", 0, 1, 0, kAuto | kStepped | kEnum},
        {"W1 Threshold", "Output", -24, 0, 0, kAuto},
        {"W1 Ceiling", "Output", -12, 0, -1, kAuto},
        {"W1 Release", "Output", 10, 1000, 120, kAuto},
        {"Swing", "Pattern", 50, 75, 50, kAuto},
        {"Trigger", "Pattern", 0, 1, 0, kStepped},
    };
    ClapInstance clap(clapModule());
    ASSERT_EQ(clap.paramCount(), 32u);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < 32; ++i) {
        const clap_param_info_t info = clap.paramInfo(i);
        ids.insert(info.id);
        EXPECT_EQ(info.id, i);
        // Ids 16 to 31 are the sixteen steps, computed instead of listed. Every fourth is on by
        // default: id 16 is Step 1 with default 1, id 17 is Step 2 with 0, id 20 is Step 5 with 1
        // again. The name stays empty in this row because the string below builds it.
        const Expected e =
            i < 16 ? expected[i] : Expected{"", "Steps", 0, 1, (i - 16) % 4 == 0 ? 1.0 : 0.0, kAuto | kStepped};
        const std::string name = i < 16 ? e.name : "Step " + std::to_string(i - 15);
        EXPECT_EQ(info.name, name) << i;
        EXPECT_STREQ(info.module, e.module) << name;
        EXPECT_EQ(info.min_value, e.min) << name;
        EXPECT_EQ(info.max_value, e.max) << name;
        EXPECT_NEAR(info.default_value, e.def, 1e-4) << name;
        EXPECT_EQ(info.flags, e.flags) << name;
        // Nothing has been sent to this instance yet, so its current value must be the default it
        // advertises.
        EXPECT_DOUBLE_EQ(clap.value(i), info.default_value) << name;
        // Stepped bounds are whole numbers.
        if ((info.flags & kStepped) != 0) {
            EXPECT_EQ(info.max_value, std::floor(info.max_value)) << name;
        }
    }
    EXPECT_EQ(ids.size(), 32u);
    clap_param_info_t none{};
    const auto* params = clap.extension<clap_plugin_params_t>("clap.params");
    EXPECT_FALSE(params->get_info(clap.plugin, 32, &none));
    double v = 0;
    // get_info takes an index and get_value an id; 32 is the first invalid number for both because
    // ids equal indexes here.
    EXPECT_FALSE(params->get_value(clap.plugin, 32, &v));
}

// Every parameter at its bounds, its default and points between: the text
// reads back to a value whose text is the same.
TEST(ClapParams, TextsRoundTripForEveryParameter) {
    ClapInstance clap(clapModule());
    for (uint32_t i = 0; i < clap.paramCount(); ++i) {
        const clap_param_info_t info = clap.paramInfo(i);
        for (const double t : {0.0, 0.1, 0.25, 0.37, 0.5, 0.9, 1.0}) {
            // For Kick Level, from -40 to 6, t = 0.25 gives -40 + 0.25 * 46 = -28.5.
            double v = info.min_value + t * (info.max_value - info.min_value);
            // A stepped parameter has whole values only: Pattern, from 0 to 4, gives 1.48 at t =
            // 0.37, which becomes 1.
            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0) v = std::round(v);
            const std::string text = clap.text(i, v);
            ASSERT_FALSE(text.empty()) << info.name;
            double back = 0;
            ASSERT_TRUE(clap.fromText(i, text, back)) << info.name << " \"" << text << "\"";
            EXPECT_GE(back, info.min_value);
            EXPECT_LE(back, info.max_value);
            // Texts are compared, not numbers, since a text may show fewer digits than the value
            // has. What must hold is that reading a text and writing it again does not drift.
            EXPECT_EQ(clap.text(i, back), text) << info.name;
        }
    }
    EXPECT_EQ(clap.text(0, -9.0), "-9.0 dB");
    EXPECT_EQ(clap.text(1, 3.0), "808 Long");
    EXPECT_EQ(clap.text(2, 1.0), "On");
    double v = 0;
    EXPECT_TRUE(clap.fromText(4, "Half Time", v));
    // Half Time is the third pattern name, and values count from 0.
    EXPECT_EQ(v, 2.0);
    EXPECT_TRUE(clap.fromText(5, "-3.5 st", v));
    EXPECT_EQ(v, -3.5);
    EXPECT_TRUE(clap.fromText(0, "100", v)) << "beyond the range is clamped";
    EXPECT_EQ(v, 6.0);
    // Unlike a number out of range, which is clamped, a text that is no number, an unknown choice
    // name or an unknown id is refused.
    EXPECT_FALSE(clap.fromText(0, "loud", v));
    EXPECT_FALSE(clap.fromText(4, "Polka", v));
    EXPECT_FALSE(clap.fromText(32, "1", v));
    EXPECT_EQ(clap.text(32, 0.0), "");
    // A value that is no number yields no text, just like the unknown id above.
    EXPECT_EQ(clap.text(0, std::nan("")), "");
}

// A flush while inactive sets what the same events in a block would; other
// event spaces, unknown ids and values that are no number change nothing.
TEST(ClapParams, FlushWhileInactiveSetsValues) {
    ClapInstance flushed(clapModule());
    flushed.events.addParam(0, 5, -3.5);
    flushed.events.addParam(0, 1, 7.0);
    // Above Kick Level's maximum of 6, so it is clamped and reads back as 6, not dropped.
    flushed.events.addParam(0, 0, 100.0);
    // The trailing 1 puts this event in another event space. Its value 50 is valid for Decay, so a
    // plug-in ignoring the space would move it off its default of 100.
    flushed.events.addParam(0, 6, 50.0, 1);
    flushed.events.addParam(0, 7, std::nan(""));
    flushed.events.addParam(0, 99, 1.0);
    flushed.flush();
    // A value reads back as the cell holds it, within a float's rounding.
    EXPECT_NEAR(flushed.value(5), -3.5, 1e-5);
    EXPECT_EQ(flushed.value(1), 7.0);
    EXPECT_EQ(flushed.value(0), 6.0);
    EXPECT_EQ(flushed.value(6), 100.0);
    EXPECT_EQ(flushed.value(7), 35.0);

    ClapInstance processed(clapModule());
    ASSERT_TRUE(processed.start(44100.0, 64));
    processed.events.addParam(0, 5, -3.5);
    processed.events.addParam(0, 1, 7.0);
    processed.events.addParam(0, 0, 100.0);
    processed.processBlock(64);
    // Exact equality is right here, unlike the comparison with -3.5 above: both instances should
    // have rounded the same way. The second one never received the bad events, so this also shows
    // that they left no trace in any other parameter.
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(processed.value(i), flushed.value(i)) << i;
    // And a flush between blocks while active, as hosts send automation with the transport stopped.
    processed.events.addParam(0, 14, 66.0);
    processed.flush();
    EXPECT_NEAR(processed.value(14), 66.0, 1e-4);
}

TEST(ClapExtensions, RemoteControlPages) {
    ClapInstance clap(clapModule());
    const auto* remote = clap.extension<clap_plugin_remote_controls_t>("clap.remote-controls/2");
    ASSERT_NE(remote, nullptr);
    // The draft id must lead to the very same table, so hosts that know only the older name get
    // identical pages.
    EXPECT_EQ(clap.extension<clap_plugin_remote_controls_t>("clap.remote-controls.draft/2"), remote);
    ASSERT_EQ(remote->count(clap.plugin), 5u);
    const std::vector<std::vector<std::string>> expected = {
        {"Kick", "Tune", "Decay", "Click", "Drive", "Kick Level"},
        {"W1 Threshold", "W1 Ceiling", "W1 Release", "Ghost", "Key Level", "Key Signal"},
        {"Auto Clock", "Pattern", "Swing", "Trigger"},
        {"Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6", "Step 7", "Step 8"},
        {"Step 9", "Step 10", "Step 11", "Step 12", "Step 13", "Step 14", "Step 15", "Step 16"},
    };
    std::set<uint32_t> pageIds;
    for (uint32_t p = 0; p < 5; ++p) {
        clap_remote_controls_page_t page{};
        ASSERT_TRUE(remote->get(clap.plugin, p, &page));
        pageIds.insert(page.page_id);
        EXPECT_NE(page.page_name[0], '\0');
        std::vector<std::string> names;
        for (const uint32_t id : page.param_ids) {
            // Passing an id where an index is expected works because the parameter table test
            // holds the two equal.
            if (id != UINT32_MAX) names.push_back(clap.paramInfo(id).name);
        }
        EXPECT_EQ(names, expected[p]) << page.page_name;
        // Filled slots first, the empty ones after.
        for (size_t k = names.size(); k < 8; ++k) EXPECT_EQ(page.param_ids[k], UINT32_MAX);
    }
    EXPECT_EQ(pageIds.size(), 5u);
    clap_remote_controls_page_t page{};
    EXPECT_FALSE(remote->get(clap.plugin, 5, &page));
}

// The indexer's side of preset discovery, recording what the provider declares.
struct Indexer {
    std::vector<clap_preset_discovery_location_t> locations;
    std::vector<std::pair<std::string, std::string>> presets;  // name, load key
    // One entry per add_plugin_id call, written as abi:id.
    std::vector<std::string> pluginIds;
};

// Follows the factory sounds from end to end: the provider declares a location and lists its
// presets, their names and order are checked against the sound list, and each load key is then
// given to a plug-in instance whose saved state is compared with the matching preset file.
TEST(ClapPresets, FactorySoundsAreDiscoveredAndLoadAsTheirPresetFiles) {
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*>(
        clapModule().entry().get_factory("clap.preset-discovery-factory/2"));
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->count(factory), 1u);
    const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);

    Indexer found;
    clap_preset_discovery_indexer_t indexer{};
    indexer.clap_version = {1, 2, 0};
    indexer.name = "test indexer";
    // The callbacks are plain C function pointers, so the lambdas cannot capture anything; they
    // reach the recorder through this pointer. It has to stay valid for as long as the provider
    // may call back.
    indexer.indexer_data = &found;
    indexer.declare_filetype = [](const clap_preset_discovery_indexer_t*, const void*) { return true; };
    indexer.declare_location = [](const clap_preset_discovery_indexer_t* self,
                                  const clap_preset_discovery_location_t* location) {
        // Copies the struct but not the strings it points to, which still belong to the provider.
        static_cast<Indexer*>(self->indexer_data)->locations.push_back(*location);
        return true;
    };
    indexer.declare_soundpack = [](const clap_preset_discovery_indexer_t*, const void*) { return true; };
    indexer.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };
    EXPECT_EQ(factory->create(factory, &indexer, "another provider"), nullptr);
    const clap_preset_discovery_provider_t* provider = factory->create(factory, &indexer, d->id);
    ASSERT_NE(provider, nullptr);
    // The provider declares its location during init, so the checks on found.locations make sense
    // only after this call, and metadata is asked for after it too.
    ASSERT_TRUE(provider->init(provider));
    ASSERT_EQ(found.locations.size(), 1u);
    // Kind 1 means the presets live in the plug-in itself, so there is no path and the location
    // must be null. The metadata and load calls below pass the same pair.
    EXPECT_EQ(found.locations[0].kind, 1u) << "inside the plug-in";
    EXPECT_EQ(found.locations[0].location, nullptr);
    EXPECT_EQ(found.locations[0].flags & 1u, 1u) << "factory content";

    clap_preset_discovery_metadata_receiver_t receiver{};
    receiver.receiver_data = &found;
    receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
        // Builds strings from both pointers, so the names and keys outlive the provider, which is
        // destroyed before they are used. Both must be non-null, hence every preset needs a load
        // key.
        static_cast<Indexer*>(r->receiver_data)->presets.emplace_back(name, key);
        return true;
    };
    receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r,
                                const clap_universal_plugin_id_t* id) {
        static_cast<Indexer*>(r->receiver_data)->pluginIds.push_back(std::string(id->abi) + ":" + id->id);
    };
    ASSERT_TRUE(provider->get_metadata(provider, 1, nullptr, &receiver));
    provider->destroy(provider);

    std::vector<uint8_t> text;
    std::string error;
    ASSERT_TRUE(presets::readFileBytes(TUNDRIX_FACTORY_SOUNDS, text, error)) << error;
    std::vector<mpc::Sound> sounds;
    ASSERT_TRUE(mpc::parseSoundList(std::string(text.begin(), text.end()), sounds, error)) << error;
    ASSERT_EQ(found.presets.size(), 14u);
    // Stops the test on a mismatch, because the loop below indexes found.presets by position in
    // the sound list.
    ASSERT_EQ(found.presets.size(), sounds.size());
    // Fourteen equal entries for fourteen presets: a preset that named no plug-in, or a different
    // one, would break the match.
    EXPECT_EQ(found.pluginIds, std::vector<std::string>(14, "clap:urn:vazuved:tundrix"));

    // Each loads, over whatever was there, into the state its .fxp holds.
    ClapInstance clap(clapModule());
    const auto* load = clap.extension<clap_plugin_preset_load_t>("clap.preset-load/2");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(clap.extension<clap_plugin_preset_load_t>("clap.preset-load.draft/2"), load);
    for (size_t s = 0; s < sounds.size(); ++s) {
        EXPECT_EQ(found.presets[s].first, sounds[s].name);
        const int rescans = clap.rescans;
        ASSERT_TRUE(load->from_location(clap.plugin, 1, nullptr, found.presets[s].second.c_str())) << sounds[s].name;
        // Loading changes values behind the host's back, so the host must be told to rescan,
        // exactly once for each load.
        EXPECT_EQ(clap.rescans, rescans + 1);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(
            presets::readFileBytes(std::string(TUNDRIX_PRESETS_DIR) + "/" + sounds[s].name + ".fxp", bytes, error));
        presets::PresetFile file;
        ASSERT_TRUE(presets::decodePresetFile(bytes, file, error)) << error;
        std::vector<uint8_t> state;
        ASSERT_TRUE(clap.saveState(state));
        // The comparison is byte for byte. One instance loads all the sounds in turn, so a setting
        // that a preset failed to overwrite would show up here as a leftover of the previous
        // sound.
        EXPECT_EQ(state, file.chunk) << sounds[s].name;
    }
    EXPECT_EQ(clap.presetsLoaded, 14);
    EXPECT_FALSE(load->from_location(clap.plugin, 1, nullptr, "No Such Sound"));
    // Kind 0 is a file location, which is refused even with a path and a key; factory sounds load
    // by kind 1 alone.
    EXPECT_FALSE(load->from_location(clap.plugin, 0, "/tmp/Soft Sub.fxp", "Soft Sub"));
    EXPECT_FALSE(load->from_location(clap.plugin, 1, nullptr, nullptr));
    // The three refused loads above must each have reached the host as an error, and the
    // successful ones must have added none.
    EXPECT_EQ(clap.presetErrors, 3);
}

}  // namespace

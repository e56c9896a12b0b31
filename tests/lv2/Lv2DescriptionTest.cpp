// What an LV2 host reads from the bundle, through lilv, against the VST
// module's own description of the same parameters: one control input per
// parameter in its plain units, then the latency output, the four audio
// outputs and the event input.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <iterator>
#include <map>
#include <string>

#include "LilvHost.h"
#include "lv2/PluginVersion.h"
#include "lv2/PortLayout.h"
#include "tools/host/ModuleHost.h"

namespace {

// The ports the adapter lays out for what the VST module describes.
mpc::lv2::PortLayout layoutOf(const host::Descriptor& description) {
    // The counts go in as parameters, outputs, inputs. All three have the same type, so a swap
    // would compile without a word; the tests below pin it by asking for no audio inputs and four
    // outputs.
    return {static_cast<uint32_t>(description.params.size()), static_cast<uint32_t>(description.numOutputs),
            static_cast<uint32_t>(description.numInputs)};
}

// A cache of URI nodes for one test or helper: each URI becomes a lilv node on first use and is
// freed with the cache. Callers borrow the pointers, so they must not free them or use them after
// the cache has gone, and the world must outlive it.
class Nodes {
public:
    explicit Nodes(LilvWorld* world) : world(world) {}
    ~Nodes() {
        for (auto& entry : made) lilv_node_free(entry.second);
    }
    const LilvNode* operator()(const char* uri) {
        // The null entry goes in first, so one lookup both finds an old node and makes room for a
        // new one; lilv is asked only when the key was not there yet.
        auto [it, added] = made.emplace(uri, nullptr);
        if (added) it->second = lilv_new_uri(world, uri);
        return it->second;
    }

private:
    LilvWorld* world;
    std::map<std::string, LilvNode*> made;
};

// A null node reads as an empty string, so a missing value fails a comparison instead of crashing
// the test. The text is a copy and the node stays the caller's, which is why callers can free it
// straight after.
std::string text(const LilvNode* node) {
    return node == nullptr ? std::string() : std::string(lilv_node_as_string(node));
}

// The unit each display unit stands for in LV2's vocabulary.
std::string unitUri(const std::string& unit) {
    // A unit not listed here, the empty one included, gives an empty string. That equals what
    // text() gives for a port without a unit, so a parameter with no unit passes only if its port
    // declares none.
    if (unit == "dB") return LV2_UNITS__db;
    if (unit == "ms") return LV2_UNITS__ms;
    if (unit == "st") return LV2_UNITS__semitone12TET;
    if (unit == "%") return LV2_UNITS__pc;
    return "";
}

// Walks both descriptions with one index: k is the parameter in the VST module and also the port
// in the bundle, which holds because the control ports come first.
TEST(Lv2Description, ControlPortsFollowTheParameterTable) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    lv2host::World& world = lv2host::World::shared();
    const LilvPlugin* plugin = world.plugin();
    Nodes node(world.world());
    const uint32_t numParams = static_cast<uint32_t>(description.params.size());
    // Stops the test on a mismatch, since k indexes the described parameters and is also passed to
    // the effect as a parameter number.
    ASSERT_EQ(static_cast<int32_t>(numParams), vst.effect->numParams);

    for (uint32_t k = 0; k < numParams; ++k) {
        const host::ParameterInfo& info = description.params[k];
        SCOPED_TRACE(info.id);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, k);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__InputPort)));
        // The symbol is compared with the id, not with the display name, because it is what LV2
        // hosts use to identify a port. It belongs to the port and is not freed, unlike the name
        // below, which lilv hands over as a new node.
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), info.id);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), info.name);
        lilv_node_free(name);
        // The collection may be null when the port has no such property. Its first node belongs to
        // it, so the text is taken before the collection is freed.
        LilvNodes* comments = lilv_port_get_value(plugin, port, node(LILV_NS_RDFS "comment"));
        EXPECT_FALSE(text(comments == nullptr ? nullptr : lilv_nodes_get_first(comments)).empty());
        lilv_nodes_free(comments);

        // lilv makes a new node for each bound it finds and leaves the others null. All three must
        // be there, as they are read without a further check.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        // A choice is sent as its index, so its port runs from 0 to one less than the number of
        // choices: four choices give 0 to 3. Other parameters use their own plain bounds.
        const float low = info.isChoice() ? 0.0f : static_cast<float>(info.min);
        const float high = info.isChoice() ? static_cast<float>(info.choices.size() - 1) : static_cast<float>(info.max);
        // Compared exactly, without a tolerance: a bound or default written to the bundle with too
        // few digits to give back the same float fails here.
        EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(info.defaultValue));
        EXPECT_EQ(lilv_node_as_float(min), low);
        EXPECT_EQ(lilv_node_as_float(max), high);
        // Linters and the platforms want whole-number ports written as integers.
        const bool whole = info.isChoice() || info.isBool();
        EXPECT_EQ(lilv_node_is_int(def), whole);
        EXPECT_EQ(lilv_node_is_int(min), whole);
        EXPECT_EQ(lilv_node_is_int(max), whole);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, node(property)); };
        // Each of these checks works both ways: the property must be present where the parameter
        // calls for it and absent everywhere else. A choice needs both enumeration and integer, a
        // switch only toggled.
        EXPECT_EQ(has(LV2_CORE__toggled), info.isBool());
        EXPECT_EQ(has(LV2_CORE__enumeration), info.isChoice());
        EXPECT_EQ(has(LV2_CORE__integer), info.isChoice());
        EXPECT_EQ(has(LV2_PORT_PROPS__logarithmic), info.log);
        // The VST answer is the reverse of the LV2 property: a reply of 0 to effCanBeAutomated
        // requires notAutomatic, any other reply forbids it.
        EXPECT_EQ(has(LV2_PORT_PROPS__notAutomatic), vst.call(mpc::effCanBeAutomated, static_cast<int32_t>(k)) == 0);

        LilvNodes* units = lilv_port_get_value(plugin, port, node(LV2_UNITS__unit));
        const std::string expectedUnit = unitUri(info.unit);
        EXPECT_EQ(text(units == nullptr ? nullptr : lilv_nodes_get_first(units)), expectedUnit);
        lilv_nodes_free(units);

        // Keyed by value, because lilv promises no order for scale points. Choices A and B must
        // come out as 0 to A and 1 to B; a parameter without choices leaves both maps empty, so
        // stray points on its port fail too.
        std::map<int, std::string> points;
        LilvScalePoints* scale = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, i, scale) {
            const LilvScalePoint* point = lilv_scale_points_get(scale, i);
            points[lilv_node_as_int(lilv_scale_point_get_value(point))] = text(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(scale);
        std::map<int, std::string> choices;
        for (size_t c = 0; c < info.choices.size(); ++c) choices[static_cast<int>(c)] = info.choices[c];
        EXPECT_EQ(points, choices);
    }
}

TEST(Lv2Description, LatencyAudioAndEventPortsComeAfterTheControls) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const mpc::lv2::PortLayout layout = layoutOf(vst.describe());
    // The layout is then used with outputs, latency and events alone; an audio input would add
    // ports that nothing below looks at.
    ASSERT_EQ(layout.numInputs, 0u) << "an instrument without audio inputs";
    lv2host::World& world = lv2host::World::shared();
    const LilvPlugin* plugin = world.plugin();
    Nodes node(world.world());
    // The exact count rules out an extra port after the known ones, which the checks by index
    // would not notice.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), layout.count());
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), layout.latency());
    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin, layout.latency());
    EXPECT_TRUE(lilv_port_is_a(plugin, latency, node(LV2_CORE__OutputPort)));
    EXPECT_TRUE(lilv_port_has_property(plugin, latency, node(LV2_CORE__reportsLatency)));

    const char* const names[] = {"Main Left", "Main Right", "Key Left", "Key Right"};
    // Guards the names[c] lookups in the loop, which would read past the array if the module
    // gained an output.
    ASSERT_EQ(layout.numOutputs, std::size(names));
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, layout.firstOutput() + c);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__AudioPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__OutputPort)));
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), names[c]);
        lilv_node_free(name);
    }

    const LilvPort* events = lilv_plugin_get_port_by_index(plugin, layout.events());
    EXPECT_TRUE(lilv_port_is_a(plugin, events, node(LV2_ATOM__AtomPort)));
    EXPECT_TRUE(lilv_port_is_a(plugin, events, node(LV2_CORE__InputPort)));
    // One atom port has to take both notes and transport, so a host can send them in a single
    // sequence.
    EXPECT_TRUE(lilv_port_supports_event(plugin, events, node(LV2_MIDI__MidiEvent)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, events, node(LV2_TIME__Position)));

    EXPECT_TRUE(lilv_world_ask(world.world(), lilv_plugin_get_uri(plugin), node(LILV_NS_RDF "type"),
                               node(LV2_CORE__InstrumentPlugin)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    // The size and the membership together say that the URID map is the one required feature. Any
    // other would stop hosts that lack it from loading the plug-in.
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_TRUE(lilv_nodes_contains(required, node(LV2_URID__map)));
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, node(LV2_STATE__interface)));
}

// The first value of a subject's property, as text; empty when there is none.
std::string valueOf(lv2host::World& world, const LilvNode* subject, const char* property) {
    // This cache lives only for the call, which is enough because the result is copied into a
    // string before return.
    Nodes node(world.world());
    // The null object is a wildcard here. The node returned is the caller's to free, and is null
    // when nothing matches.
    LilvNode* value = lilv_world_get(world.world(), subject, node(property), nullptr);
    std::string out = text(value);
    lilv_node_free(value);
    return out;
}

// The first value of one of the plug-in's own properties (lilv reads its data on demand).
std::string pluginValue(const LilvPlugin* plugin, const LilvNode* property) {
    LilvNodes* values = lilv_plugin_get_value(plugin, property);
    std::string out = text(values == nullptr ? nullptr : lilv_nodes_get_first(values));
    lilv_nodes_free(values);
    return out;
}

TEST(Lv2Description, CarriesWhatLintersAndPlatformsRequire) {
    host::ScriptedHost scripted;
    host::Instance vst;
    lv2host::World& world = lv2host::World::shared();
    const LilvPlugin* plugin = world.plugin();
    Nodes node(world.world());
    const LilvNode* uri = lilv_plugin_get_uri(plugin);

    // Versions, even (a stable release) and derived from the plug-in's own.
    const mpc::lv2::PortLayout layout = layoutOf(vst.describe());
    // The expected numbers come from the loaded effect's own version, so a bundle generated for
    // another version fails.
    const int32_t version = vst.effect->version;
    const mpc::lv2::Lv2Version expected = mpc::lv2::lv2VersionOf(version);
    EXPECT_EQ(pluginValue(plugin, node(LV2_CORE__minorVersion)), std::to_string(expected.minor));
    EXPECT_EQ(pluginValue(plugin, node(LV2_CORE__microVersion)), std::to_string(expected.micro));
    // With the evenness check below, 2 is the smallest minor version that passes. A micro version
    // of 0 is allowed.
    EXPECT_GT(expected.minor, 0u);
    EXPECT_EQ(expected.minor % 2, 0u);
    EXPECT_EQ(expected.micro % 2, 0u);

    EXPECT_EQ(pluginValue(plugin, node("http://usefulinc.com/ns/doap#license")), "http://opensource.org/licenses/MIT");
    EXPECT_TRUE(
        lilv_world_ask(world.world(), uri, node(LILV_NS_RDF "type"), node("http://usefulinc.com/ns/doap#Project")));
    LilvNode* author = lilv_plugin_get_author_name(plugin);  // reads the description first
    EXPECT_EQ(text(author), "Vazuved");
    lilv_node_free(author);
    EXPECT_FALSE(pluginValue(plugin, node(LILV_NS_RDFS "comment")).empty());
    const std::string brand = pluginValue(plugin, node("http://moddevices.com/ns/mod#brand"));
    const std::string label = pluginValue(plugin, node("http://moddevices.com/ns/mod#label"));
    EXPECT_FALSE(brand.empty());
    // The limits count bytes, so a letter outside ASCII takes up more than one.
    EXPECT_LE(brand.size(), 11u);
    EXPECT_FALSE(label.empty());
    EXPECT_LE(label.size(), 16u);

    // The latency output: designated, hidden, with a range that holds it.
    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin, layout.latency());
    EXPECT_TRUE(lilv_port_has_property(plugin, latency, node(LV2_PORT_PROPS__notOnGUI)));
    LilvNodes* designation = lilv_port_get_value(plugin, latency, node(LV2_CORE__designation));
    EXPECT_TRUE(designation != nullptr && lilv_nodes_contains(designation, node(LV2_CORE__latency)));
    lilv_nodes_free(designation);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, latency, &def, &min, &max);
    // Only the bounds are required; a latency port may do without a default, and freeing a null
    // node does nothing.
    ASSERT_TRUE(min && max);
    const int32_t frames = vst.effect->initialDelay;
    EXPECT_LE(lilv_node_as_int(min), 0);
    // The maximum must reach the delay the VST module reports, or a host that clamps to the range
    // would compensate by too little.
    EXPECT_GE(lilv_node_as_int(max), frames);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);

    // The outputs as two stereo groups: main first, then the key as its side-chain.
    const std::string main = pluginValue(plugin, node(LV2_PORT_GROUPS__mainOutput));
    ASSERT_FALSE(main.empty());
    const char* const channels[] = {LV2_PORT_GROUPS__left, LV2_PORT_GROUPS__right};
    std::string groups[2];
    ASSERT_EQ(layout.numOutputs, 4u);
    // Outputs pair up by index: c / 2 picks the group and c % 2 the side, so output 3 is the right
    // channel of group 1. The even output of a pair sets the group's name and the odd one has to
    // match it.
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        SCOPED_TRACE(c);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, layout.firstOutput() + c);
        LilvNodes* group = lilv_port_get_value(plugin, port, node(LV2_PORT_GROUPS__group));
        const std::string name = text(group == nullptr ? nullptr : lilv_nodes_get_first(group));
        lilv_nodes_free(group);
        if (c % 2 == 0) groups[c / 2] = name;
        EXPECT_EQ(name, groups[c / 2]);
        LilvNodes* channel = lilv_port_get_value(plugin, port, node(LV2_CORE__designation));
        EXPECT_EQ(text(channel == nullptr ? nullptr : lilv_nodes_get_first(channel)), channels[c % 2]);
        lilv_nodes_free(channel);
    }
    EXPECT_EQ(groups[0], main);
    // An output without a group would leave an empty name here, which would also differ from the
    // main group and so pass the next check.
    ASSERT_FALSE(groups[1].empty());
    EXPECT_NE(groups[1], main);
    // The group's name was read as text, so it is turned back into a node before the world can be
    // asked about it.
    LilvNode* key = lilv_new_uri(world.world(), groups[1].c_str());
    EXPECT_EQ(valueOf(world, key, LV2_PORT_GROUPS__sideChainOf), main);
    for (const std::string& group : groups) {
        LilvNode* g = lilv_new_uri(world.world(), group.c_str());
        EXPECT_TRUE(lilv_world_ask(world.world(), g, node(LILV_NS_RDF "type"), node(LV2_PORT_GROUPS__StereoGroup)));
        lilv_node_free(g);
    }
    lilv_node_free(key);
}

}  // namespace

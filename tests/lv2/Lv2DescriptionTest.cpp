// What an LV2 host reads from the bundle, through lilv, against the VST
// module's own description of the same parameters: one control input per
// parameter in its plain units, then the latency output, the four audio
// outputs and the event input.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <iterator>
#include <map>
#include <string>

#include "LilvHost.h"
#include "lv2/PortLayout.h"
#include "tools/host/ModuleHost.h"

namespace {

// The ports the adapter lays out for what the VST module describes.
mpc::lv2::PortLayout layoutOf(const host::Descriptor& description) {
    return {static_cast<uint32_t>(description.params.size()), static_cast<uint32_t>(description.numOutputs),
            static_cast<uint32_t>(description.numInputs)};
}

class Nodes {
public:
    explicit Nodes(LilvWorld* world) : world(world) {}
    ~Nodes() {
        for (auto& entry : made) lilv_node_free(entry.second);
    }
    const LilvNode* operator()(const char* uri) {
        auto [it, added] = made.emplace(uri, nullptr);
        if (added) it->second = lilv_new_uri(world, uri);
        return it->second;
    }

private:
    LilvWorld* world;
    std::map<std::string, LilvNode*> made;
};

std::string text(const LilvNode* node) {
    return node == nullptr ? std::string() : std::string(lilv_node_as_string(node));
}

// The unit each display unit stands for in LV2's vocabulary.
std::string unitUri(const std::string& unit) {
    if (unit == "dB") return LV2_UNITS__db;
    if (unit == "ms") return LV2_UNITS__ms;
    if (unit == "st") return LV2_UNITS__semitone12TET;
    if (unit == "%") return LV2_UNITS__pc;
    return "";
}

TEST(Lv2Description, ControlPortsFollowTheParameterTable) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    lv2host::World& world = lv2host::World::shared();
    const LilvPlugin* plugin = world.plugin();
    Nodes node(world.world());
    const uint32_t numParams = static_cast<uint32_t>(description.params.size());
    ASSERT_EQ(static_cast<int32_t>(numParams), vst.effect->numParams);

    for (uint32_t k = 0; k < numParams; ++k) {
        const host::ParameterInfo& info = description.params[k];
        SCOPED_TRACE(info.id);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, k);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, node(LV2_CORE__InputPort)));
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), info.id);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), info.name);
        lilv_node_free(name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        const float low = info.isChoice() ? 0.0f : static_cast<float>(info.min);
        const float high = info.isChoice() ? static_cast<float>(info.choices.size() - 1) : static_cast<float>(info.max);
        EXPECT_EQ(lilv_node_as_float(def), static_cast<float>(info.defaultValue));
        EXPECT_EQ(lilv_node_as_float(min), low);
        EXPECT_EQ(lilv_node_as_float(max), high);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        auto has = [&](const char* property) { return lilv_port_has_property(plugin, port, node(property)); };
        EXPECT_EQ(has(LV2_CORE__toggled), info.isBool());
        EXPECT_EQ(has(LV2_CORE__enumeration), info.isChoice());
        EXPECT_EQ(has(LV2_CORE__integer), info.isChoice());
        EXPECT_EQ(has(LV2_PORT_PROPS__logarithmic), info.log);
        EXPECT_EQ(has(LV2_PORT_PROPS__notAutomatic), vst.call(mpc::effCanBeAutomated, static_cast<int32_t>(k)) == 0);

        LilvNodes* units = lilv_port_get_value(plugin, port, node(LV2_UNITS__unit));
        const std::string expectedUnit = unitUri(info.unit);
        EXPECT_EQ(text(units == nullptr ? nullptr : lilv_nodes_get_first(units)), expectedUnit);
        lilv_nodes_free(units);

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
    ASSERT_EQ(layout.numInputs, 0u) << "an instrument without audio inputs";
    lv2host::World& world = lv2host::World::shared();
    const LilvPlugin* plugin = world.plugin();
    Nodes node(world.world());
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), layout.count());
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), layout.latency());
    const LilvPort* latency = lilv_plugin_get_port_by_index(plugin, layout.latency());
    EXPECT_TRUE(lilv_port_is_a(plugin, latency, node(LV2_CORE__OutputPort)));
    EXPECT_TRUE(lilv_port_has_property(plugin, latency, node(LV2_CORE__reportsLatency)));

    const char* const names[] = {"Main Left", "Main Right", "Key Left", "Key Right"};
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
    EXPECT_TRUE(lilv_port_supports_event(plugin, events, node(LV2_MIDI__MidiEvent)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, events, node(LV2_TIME__Position)));

    EXPECT_TRUE(lilv_world_ask(world.world(), lilv_plugin_get_uri(plugin), node(LILV_NS_RDF "type"),
                               node(LV2_CORE__InstrumentPlugin)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_TRUE(lilv_nodes_contains(required, node(LV2_URID__map)));
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, node(LV2_STATE__interface)));
}

}  // namespace

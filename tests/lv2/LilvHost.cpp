// The lilv host of the LV2 tests.

#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lv2host {

// Hosts an LV2 plug-in on lilv for the tests. A World loads the bundle and owns the URID map that
// the instances made on it share; a Plugin sorts the ports by kind, connects them to buffers it
// owns and frees the instance at the end. Each run forges the MIDI events and positions into one
// atom sequence, connects it with refilled output buffers and then calls the plug-in. State
// travels either straight through the plug-in's state interface or through lilv's state objects,
// which carry the port values too. Activation has to come before the first run.
UridMap::UridMap() {
    // Both callbacks get this object back through the handle, and the feature list points at
    // members, so the object has to stay at the address where it was built.
    mapData = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }};
    unmapData = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); }};
    mapFeature = {LV2_URID__map, &mapData};
    unmapFeature = {LV2_URID__unmap, &unmapData};
    featureList[0] = &mapFeature;
    featureList[1] = &unmapFeature;
    featureList[2] = nullptr;
}

// An id is the URI's place in uris counted from 1, because LV2 reserves 0 for no URID. With two
// URIs known, a new one gets 3; asking for it again finds the entry in ids, adds nothing and
// returns 3.
LV2_URID UridMap::map(const char* uri) {
    auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added) uris.push_back(uri);
    return it->second;
}

// The inverse of map: id 3 reads uris[2]. For 0, or an id not yet given out, the result is null.
const char* UridMap::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World::World() : lilv(lilv_world_new()) {
    LilvNode* bundle = lilv_new_file_uri(lilv, nullptr, TUNDRIX_LV2_BUNDLE);
    lilv_world_load_bundle(lilv, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(lilv, TUNDRIX_LV2_URI);
    // The world owns the plug-in description, so found is not freed and is valid only as long as
    // lilv is.
    found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilv), uri);
    lilv_node_free(uri);
    if (found == nullptr) throw std::runtime_error("the bundle has no plug-in " TUNDRIX_LV2_URI);
}

World::~World() {
    lilv_world_free(lilv);
}

World& World::shared() {
    static World world;
    return world;
}

Plugin::Plugin(double sampleRate, World& world) : world(world), sequence(8192) {
    const LilvPlugin* plugin = world.plugin();
    lilvInstance = lilv_plugin_instantiate(plugin, sampleRate, world.urids().features());
    if (lilvInstance == nullptr) throw std::runtime_error("the plug-in made no instance");
    LilvWorld* lilv = world.world();
    LilvNode* control = lilv_new_uri(lilv, LV2_CORE__ControlPort);
    LilvNode* audio = lilv_new_uri(lilv, LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(lilv, LV2_CORE__InputPort);
    LilvNode* atom = lilv_new_uri(lilv, LV2_ATOM__AtomPort);
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    // Indexed by port number, while controls is indexed by position among the control inputs.
    std::vector<float> defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    latencyPort = lilv_plugin_get_latency_port_index(plugin);
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (lilv_port_is_a(plugin, port, control) && lilv_port_is_a(plugin, port, input)) {
            // These two lists grow together, so controls[k] is the buffer of port controlPorts[k].
            // If ports 0, 1 and 5 were the control inputs, port 5 would have k = 2. A control
            // output fails the input test and matches no other branch; the latency port is
            // connected on its own below.
            controlPorts.push_back(i);
            controls.push_back(defaults[i]);
        } else if (lilv_port_is_a(plugin, port, audio)) {
            outputPorts.push_back(i);
        } else if (lilv_port_is_a(plugin, port, atom)) {
            eventPort = i;
        }
    }
    lilv_node_free(control);
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(atom);
    // Only the list of channels is sized here; run sizes and connects the samples, whose number
    // depends on the run.
    channels.resize(outputPorts.size());
    // Control buffers never move: connected once, as hosts do.
    for (size_t k = 0; k < controlPorts.size(); ++k) {
        lilv_instance_connect_port(lilvInstance, controlPorts[k], &controls[k]);
    }
    lilv_instance_connect_port(lilvInstance, latencyPort, &latencyValue);
}

Plugin::~Plugin() {
    // LV2 wants an active instance deactivated before it is freed, and deactivate called only
    // after activate, so the flag decides.
    if (active) lilv_instance_deactivate(lilvInstance);
    lilv_instance_free(lilvInstance);
}

// Goes from symbol to port number to position in controls. The reference leads into the buffer
// connected in the constructor, so a value written through it is what the next run finds. An
// unknown symbol and a port that is no control input both throw.
float& Plugin::control(const std::string& symbol) {
    LilvNode* node = lilv_new_string(world.world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world.plugin(), node);
    lilv_node_free(node);
    if (port == nullptr) throw std::runtime_error("no port " + symbol);
    const uint32_t index = lilv_port_get_index(world.plugin(), port);
    for (size_t k = 0; k < controlPorts.size(); ++k) {
        if (controlPorts[k] == index) return controls[k];
    }
    throw std::runtime_error(symbol + " is not a control input");
}

void Plugin::activate() {
    lilv_instance_activate(lilvInstance);
    active = true;
}

void Plugin::deactivate() {
    lilv_instance_deactivate(lilvInstance);
    active = false;
}

// Adds one float property to the object being forged, so it belongs between opening that object
// and popping its frame.
void Plugin::forgeNumber(LV2_URID key, float value) {
    lv2_atom_forge_key(&forge, key);
    lv2_atom_forge_float(&forge, value);
}

void Plugin::run(uint32_t frames, const std::vector<MidiEvent>& midi, const std::vector<Position>& positions) {
    UridMap& urids = world.urids();
    lv2_atom_forge_init(&forge, urids.lv2Map());
    // Starts again at the front of the buffer, so nothing of the previous run's events remains.
    // The capacity is in bytes: 8192 words of 8 give 65536. This has to follow the init, which
    // clears the forge's buffer.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * 8);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    // Two cursors merge the lists, each of which must already be sorted by frame. MIDI at 0 and
    // 100 with a position at 50 comes out as 0, 50, 100; with unordered set, a position waits
    // until the MIDI list is used up, giving 0, 100, 50.
    size_t m = 0;
    size_t p = 0;
    while (m < midi.size() || p < positions.size()) {
        // Positions first at equal frames: they hold from their frame on.
        const bool position =
            p < positions.size() && (m >= midi.size() || (!unordered && positions[p].frame <= midi[m].frame));
        if (position) {
            const Position& at = positions[p++];
            lv2_atom_forge_frame_time(&forge, at.frame);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object(&forge, &objectFrame, 0, urids.map(LV2_TIME__Position));
            // Only the fields that are set are written, so a caller can send a partial position.
            // The atom types differ by field: long for frame and bar, int for beatUnit, double for
            // beat and float for the others.
            if (at.transportFrame) {
                lv2_atom_forge_key(&forge, urids.map(LV2_TIME__frame));
                lv2_atom_forge_long(&forge, *at.transportFrame);
            }
            if (at.speed) forgeNumber(urids.map(LV2_TIME__speed), *at.speed);
            if (at.beatsPerMinute) forgeNumber(urids.map(LV2_TIME__beatsPerMinute), *at.beatsPerMinute);
            if (at.beatsPerBar) forgeNumber(urids.map(LV2_TIME__beatsPerBar), *at.beatsPerBar);
            if (at.beatUnit) {
                lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatUnit));
                lv2_atom_forge_int(&forge, *at.beatUnit);
            }
            if (at.bar) {
                lv2_atom_forge_key(&forge, urids.map(LV2_TIME__bar));
                lv2_atom_forge_long(&forge, *at.bar);
            }
            if (at.barBeat) forgeNumber(urids.map(LV2_TIME__barBeat), *at.barBeat);
            if (at.beat) {
                lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beat));
                lv2_atom_forge_double(&forge, *at.beat);
            }
            // Closes the object; without this the next event would be counted as part of its body.
            lv2_atom_forge_pop(&forge, &objectFrame);
        } else {
            const MidiEvent& event = midi[m++];
            lv2_atom_forge_frame_time(&forge, event.frame);
            // The header carries the unpadded size, and the write then pads the body to 8 bytes: a
            // 3-byte note is followed by 5 bytes of padding.
            lv2_atom_forge_atom(&forge, static_cast<uint32_t>(event.bytes.size()), urids.map(LV2_MIDI__MidiEvent));
            lv2_atom_forge_write(&forge, event.bytes.data(), static_cast<uint32_t>(event.bytes.size()));
        }
    }
    lv2_atom_forge_pop(&forge, &sequenceFrame);
    lilv_instance_connect_port(lilvInstance, eventPort, sequence.data());
    for (size_t c = 0; c < outputPorts.size(); ++c) {
        // Samples the plug-in does not write stay at 1.0 and can be told from silence. With
        // minimumBuffer at 64, a run of 0 frames still gets 64 samples to check. The assignment
        // may move the samples, hence the new connection in each run.
        channels[c].assign(std::max(frames, minimumBuffer), 1.0f);
        lilv_instance_connect_port(lilvInstance, outputPorts[c], channels[c].data());
    }
    lilv_instance_run(lilvInstance, frames);
}

namespace {

const LV2_State_Interface* stateInterface(LilvInstance* instance) {
    const void* data = lilv_instance_get_extension_data(instance, LV2_STATE__interface);
    if (data == nullptr) throw std::runtime_error("the plug-in has no state interface");
    return static_cast<const LV2_State_Interface*>(data);
}

// Context of the store callback in saveChunk. The pointers lead to the caller's own variables,
// which the callback fills while save is running.
struct Stored {
    std::vector<uint8_t>* bytes;
    uint32_t* type;
    LV2_URID key;
    int calls = 0;
};

struct Retrieved {
    const std::vector<uint8_t>* bytes;
    uint32_t type;
    LV2_URID key;
};

}  // namespace

// The lambda captures nothing so that it can serve as a C callback; its context comes through the
// handle. Any number of store calls other than one throws, so a save that fails before storing
// anything ends in the exception and not in a returned status.
LV2_State_Status Plugin::saveChunk(std::vector<uint8_t>& bytes, uint32_t& type) {
    Stored stored{&bytes, &type, world.urids().map(TUNDRIX_LV2_URI "#state")};
    auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t valueType,
                    uint32_t) -> LV2_State_Status {
        Stored& into = *static_cast<Stored*>(handle);
        // Counted before the key is checked, so that a property stored under a foreign key also
        // shows up in the total.
        ++into.calls;
        if (key != into.key) return LV2_STATE_ERR_NO_PROPERTY;
        const uint8_t* from = static_cast<const uint8_t*>(value);
        into.bytes->assign(from, from + size);
        *into.type = valueType;
        return LV2_STATE_SUCCESS;
    };
    const LV2_State_Status status =
        stateInterface(lilvInstance)->save(lilv_instance_get_handle(lilvInstance), store, &stored, 0, nullptr);
    if (stored.calls != 1) throw std::runtime_error("the plug-in stored other than one property");
    return status;
}

// Offers the bytes under the same key as saveChunk, with whatever type the caller names, so a
// mismatched type can be tried. The plug-in gets a pointer into the caller's vector, not a copy.
LV2_State_Status Plugin::restoreChunk(const std::vector<uint8_t>& bytes, uint32_t type) {
    Retrieved retrieved{&bytes, type, world.urids().map(TUNDRIX_LV2_URI "#state")};
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* valueType,
                       uint32_t* flags) -> const void* {
        const Retrieved& from = *static_cast<const Retrieved*>(handle);
        if (key != from.key) return nullptr;
        *size = from.bytes->size();
        *valueType = from.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return from.bytes->data();
    };
    return stateInterface(lilvInstance)
        ->restore(lilv_instance_get_handle(lilvInstance), retrieve, &retrieved, 0, nullptr);
}

std::string Plugin::saveState() {
    UridMap& urids = world.urids();
    LV2_URID_Map* map = urids.lv2Map();
    LV2_URID_Unmap* unmap = urids.lv2Unmap();
    auto portValue = [](const char* symbol, void* user, uint32_t* size, uint32_t* type) -> const void* {
        Plugin& self = *static_cast<Plugin*>(user);
        *size = sizeof(float);
        *type = self.world.urids().map(LV2_ATOM__Float);
        // Points at the live control buffer, which stays owned by this object.
        return &self.control(symbol);
    };
    LilvState* state =
        lilv_state_new_from_instance(world.plugin(), lilvInstance, map, nullptr, nullptr, nullptr, nullptr, portValue,
                                     this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, urids.features());
    if (state == nullptr) throw std::runtime_error("lilv made no state");
    lilv_state_set_label(state, "saved");  // as a host names what it saves
    char* text = lilv_state_to_string(world.world(), map, unmap, state, "urn:test:state", nullptr);
    lilv_state_free(state);
    // Copied first, because the text was allocated by lilv and has to go back through lilv_free.
    std::string turtle = text;
    lilv_free(text);
    return turtle;
}

void Plugin::restoreState(const std::string& turtle) {
    LilvState* state = lilv_state_new_from_string(world.world(), world.urids().lv2Map(), turtle.c_str());
    if (state == nullptr) throw std::runtime_error("lilv cannot read the state");
    restore(state);
}

void Plugin::loadPreset(const std::string& label) {
    LilvWorld* lilv = world.world();
    LilvNode* presetClass = lilv_new_uri(lilv, LV2_PRESETS__Preset);
    LilvNode* labelPredicate = lilv_new_uri(lilv, LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass);
    LilvState* state = nullptr;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // The bundle's manifest may only name a preset and refer to its file, so the resource is
        // loaded before its label and state are read.
        lilv_world_load_resource(lilv, preset);
        LilvNode* name = lilv_world_get(lilv, preset, labelPredicate, nullptr);
        if (name != nullptr && label == lilv_node_as_string(name)) {
            state = lilv_state_new_from_world(lilv, world.urids().lv2Map(), preset);
        }
        lilv_node_free(name);
    }
    // The nodes are released before the check below, so the throwing path frees them as well.
    lilv_nodes_free(presets);
    lilv_node_free(labelPredicate);
    lilv_node_free(presetClass);
    if (state == nullptr) throw std::runtime_error("no preset " + label);
    restore(state);
}

// Takes ownership of the state and frees it, so callers must not use it afterwards. Port values
// land in the control buffers, where the next run reads them; a value that is not 4 bytes long,
// such as a double, leaves its control as it was.
void Plugin::restore(LilvState* state) {
    auto setPort = [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
        if (size == sizeof(float)) std::memcpy(&static_cast<Plugin*>(user)->control(symbol), value, sizeof(float));
    };
    lilv_state_restore(state, lilvInstance, setPort, this, 0, world.urids().features());
    lilv_state_free(state);
}

}  // namespace lv2host

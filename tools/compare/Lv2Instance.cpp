/*
 * Reads an LV2 bundle's text files for its binary and control ranges, loads the binary, and drives
 * instances of it. Lv2Module parses the description with the regular expressions of the helpers
 * here and gives each Lv2Instance its own copy of the ranges. An instance keeps the control values
 * in controls, which the ports point at, so a write reaches the plug-in only when process runs it.
 * Each process builds one atom sequence from the transport and the queued MIDI, connects all ports
 * again and runs the block. The module must outlive its instances, as they call through a
 * descriptor inside the loaded library.
 */
#include "tools/compare/Lv2Instance.h"

#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace compare::lv2 {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port blocks of the bundle's description, as its writer lays them out:
// each from "[" to a "]" on a line of its own, its classes after "a".
struct PortBlock {
    uint32_t index;
    std::string classes;
    std::string body;
};

std::vector<PortBlock> portBlocks(const std::string& turtle) {
    std::vector<PortBlock> blocks;
    // Matches a block such as "[ a lv2:InputPort , lv2:ControlPort ; lv2:index 0 ;" up to the
    // first line that begins with "]". Brackets further along a line stay in the body. The spacing
    // before the semicolon after the index matters: a block written otherwise is passed over.
    static const std::regex block(R"(\[\s*a ([^;]*);\s*lv2:index (\d+) ;([\s\S]*?)\n\s*\])");
    for (auto it = std::sregex_iterator(turtle.begin(), turtle.end(), block); it != std::sregex_iterator(); ++it) {
        blocks.push_back({static_cast<uint32_t>(std::stoul((*it)[2])), (*it)[1], (*it)[3]});
    }
    // Puts the ports in index order whatever their order in the text, which the caller's check for
    // gaps and duplicates relies on.
    std::sort(blocks.begin(), blocks.end(), [](const PortBlock& a, const PortBlock& b) { return a.index < b.index; });
    return blocks;
}

float numberAfter(const std::string& body, const std::string& key, float otherwise) {
    // The key becomes part of the pattern unescaped, so it must hold no characters special to
    // regular expressions. With the key "lv2:minimum", the text "lv2:minimum 20.0" gives 20; a
    // body without a match gives the fallback.
    const std::regex number(key + R"(\s+(-?[0-9.eE+-]+))");
    std::smatch found;
    return std::regex_search(body, found, number) ? std::stof(found[1]) : otherwise;
}

}  // namespace

Lv2Module::Lv2Module(const std::string& bundle) : bundle_(bundle) {
    std::smatch found;
    // Kept in a variable because the match results point into this string and are read again
    // below.
    const std::string manifest = readFile(bundle + "/manifest.ttl");
    if (!std::regex_search(manifest, found, std::regex(R"(lv2:binary <([^>]+)>)"))) {
        throw std::runtime_error(bundle + "/manifest.ttl names no binary");
    }
    const std::string binary = bundle + "/" + found[1].str();
    // The description is found by the binary's name: "synth-lv2.so" leads to "synth.ttl" in the
    // same bundle.
    const std::string turtle =
        readFile(bundle + "/" + std::regex_replace(found[1].str(), std::regex(R"(-lv2\.so$)"), ".ttl"));
    uint32_t expected = 0;
    for (const PortBlock& port : portBlocks(turtle)) {
        // After sorting, indices 0, 1, 3 fail at 3 and 0, 1, 1 fail at the second 1. The check
        // matters because a range's place in the vector serves as its port number. It ends with
        // the first port that is not a control input.
        if (port.index != expected++) throw std::runtime_error("the description's ports are not numbered in order");
        const bool controlInput = port.classes.find("lv2:InputPort") != std::string::npos &&
                                  port.classes.find("lv2:ControlPort") != std::string::npos;
        if (!controlInput) break;  // the control inputs come first
        ControlRange range;
        range.minimum = numberAfter(port.body, "lv2:minimum", 0.0f);
        range.maximum = numberAfter(port.body, "lv2:maximum", 1.0f);
        // A port without a default starts at its minimum, which itself falls back to 0.
        range.initial = numberAfter(port.body, "lv2:default", range.minimum);
        range.stepped = port.body.find("lv2:integer") != std::string::npos ||
                        port.body.find("lv2:toggled") != std::string::npos ||
                        port.body.find("lv2:enumeration") != std::string::npos;
        ranges.push_back(range);
    }
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a run. RTLD_LOCAL
    // keeps this module's symbols from serving another one loaded later, which matters when two
    // builds define the same names.
    library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    descriptor = entry == nullptr ? nullptr : entry(0);
    if (descriptor == nullptr) throw std::runtime_error(binary + " has no LV2 plug-in");
}

Lv2Module::~Lv2Module() {
    // Unloads the code the descriptor points into, so no instance may be left by then.
    if (library != nullptr) dlclose(library);
}

std::unique_ptr<InstanceUnderTest> Lv2Module::instantiate() const {
    auto instance = std::make_unique<Lv2Instance>(descriptor, bundle_, ranges);
    // The constructor does not throw when the plug-in refuses; it leaves a null handle, which is
    // turned into a null instance here.
    if (!instance->made()) return nullptr;
    return instance;
}

Lv2Instance::Lv2Instance(const LV2_Descriptor* descriptor, std::string bundle, std::vector<ControlRange> ranges)
    : descriptor(descriptor), bundle(std::move(bundle)), ranges(std::move(ranges)), scratch(4), sequence(4096) {
    // The map callback gets this object's address as its handle, so the instance must stay where
    // it was built.
    uridMap = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2Instance*>(h)->map(uri); }};
    mapFeature = {LV2_URID__map, &uridMap};
    // Read through this->, since the parameter of the same name has been moved from.
    for (const ControlRange& range : this->ranges) controls.push_back(range.initial);
    instantiateAt(instanceRate);
}

Lv2Instance::~Lv2Instance() {
    // The handle is null when the plug-in refused at construction or at a change of rate; then
    // there is nothing to clean up.
    if (handle == nullptr) return;
    if (active && descriptor->deactivate != nullptr) descriptor->deactivate(handle);
    descriptor->cleanup(handle);
}

LV2_URID Lv2Instance::map(const char* uri) {
    // Ids count up from 1, as LV2 reserves 0 for a failed mapping. A URI seen before keeps its
    // first id, since emplace does not replace an entry. The ids also outlast a change of rate, so
    // the new instance gets the same numbers as the old one.
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

void Lv2Instance::instantiateAt(double rate) {
    // The list ends with a null pointer, as LV2 requires. The feature it names is a member, so it
    // remains valid after this call.
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    handle = descriptor->instantiate(descriptor, rate, bundle.c_str(), features);
    instanceRate = rate;
    // A new instance has heard no transport, so the next process that has one must send it even if
    // it did not change.
    gaveTime = false;
}

void Lv2Instance::setParameter(int32_t index, float value) {
    // NaN would pass both comparisons of the clamp and end up in the control port.
    if (!valid(index) || std::isnan(value)) return;
    const ControlRange& range = ranges[static_cast<size_t>(index)];
    const double t = value < 0.0f ? 0.0 : (value > 1.0f ? 1.0 : value);
    const double plain = range.minimum + t * (static_cast<double>(range.maximum) - range.minimum);
    // A stepped range from 0 to 4 at 0.4 gives 1.6 and is stored as 2, so parameter then reads
    // 0.5.
    controls[static_cast<size_t>(index)] = static_cast<float>(range.stepped ? std::round(plain) : plain);
}

float Lv2Instance::parameter(int32_t index) {
    if (!valid(index)) return 0.0f;
    const ControlRange& range = ranges[static_cast<size_t>(index)];
    const double span = static_cast<double>(range.maximum) - range.minimum;
    return span == 0.0 ? 0.0f : static_cast<float>((controls[static_cast<size_t>(index)] - range.minimum) / span);
}

// The format has no bulk write: the host sets each port and, for the reset
// the bulk write carries, loads the state those values make.
Answer Lv2Instance::writePlainValues(const std::vector<float>& values) {
    if (static_cast<int32_t>(values.size()) != parameterCount()) return 0;
    // Taken as they are, without clamping or rounding; the length check above keeps one value per
    // port.
    controls = values;
    // The plug-in sees control values only in a run, so while active one of no frames comes before
    // the save. It also uses up any MIDI still queued.
    if (active) process(nullptr, 0, nullptr, instanceRate);
    restoreState(saveState());
    return parameterCount();
}

std::vector<uint8_t> Lv2Instance::saveState() {
    const auto* state = static_cast<const LV2_State_Interface*>(
        descriptor->extension_data == nullptr ? nullptr : descriptor->extension_data(LV2_STATE__interface));
    std::vector<uint8_t> bytes;
    if (state == nullptr) return bytes;
    const auto store = [](LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t) {
        auto& out = *static_cast<std::vector<uint8_t>*>(h);
        const auto* at = static_cast<const uint8_t*>(value);
        // Each stored property replaces the one before, so the bytes of the last are what remains;
        // its key and type are not kept.
        out.assign(at, at + size);
        return LV2_STATE_SUCCESS;
    };
    if (state->save(handle, store, &bytes, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS) {
        // A failed save yields no bytes, even if the plug-in had already stored some.
        bytes.clear();
    }
    return bytes;
}

Answer Lv2Instance::restoreState(const std::vector<uint8_t>& bytes) {
    const auto* state = static_cast<const LV2_State_Interface*>(
        descriptor->extension_data == nullptr ? nullptr : descriptor->extension_data(LV2_STATE__interface));
    if (state == nullptr) return 0;
    struct Given {
        const std::vector<uint8_t>* bytes;
        uint32_t type;
    } given{&bytes, map(LV2_ATOM__Chunk)};
    // Gives the same bytes for whatever key is asked, typed as an atom:Chunk. They belong to the
    // caller's vector and are valid only during the restore call.
    const auto retrieve = [](LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
        const Given& g = *static_cast<const Given*>(h);
        *size = g.bytes->size();
        *type = g.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return static_cast<const void*>(g.bytes->data());
    };
    return state->restore(handle, retrieve, &given, 0, nullptr) == LV2_STATE_SUCCESS ? 1 : 0;
}

// The rate is the instance's: a new one takes it, with the old one's state.
Answer Lv2Instance::setSampleRate(double rate) {
    if (std::isfinite(static_cast<float>(rate)) && static_cast<float>(rate) > 0.0f) {
        // Only noted here. A running instance keeps its rate until it is switched off and on
        // again.
        wantedRate = static_cast<double>(static_cast<float>(rate));
    }
    return 0;
}

Answer Lv2Instance::setActive(bool on) {
    // Switching on what is already on does nothing, so a new rate is not taken up that way.
    if (on == active) return 0;
    if (!on) {
        if (descriptor->deactivate != nullptr) descriptor->deactivate(handle);
        active = false;
        return 0;
    }
    if (wantedRate != instanceRate) {
        // The state must be saved before cleanup ends the old instance, and restored before the
        // new one is activated. If the module makes none, the handle stays null and the exception
        // goes to the caller, which may be process.
        const std::vector<uint8_t> state = saveState();
        descriptor->cleanup(handle);
        instantiateAt(wantedRate);
        if (handle == nullptr) throw std::runtime_error("the module made no instance at a new rate");
        restoreState(state);
    }
    if (descriptor->activate != nullptr) descriptor->activate(handle);
    active = true;
    return 0;
}

Answer Lv2Instance::sendMidi(const std::vector<MidiEvent>& events) {
    midi.insert(midi.end(), events.begin(), events.end());
    return 1;
}

void Lv2Instance::connectPorts(float* const* outputs) {
    const uint32_t count = static_cast<uint32_t>(controls.size());
    // Connected before each run because a new instance has no connections and the buffers may have
    // moved as they grew. The order is fixed: with 30 controls, latency is port 30, the outputs
    // are 31 to 34 and the event sequence is 35.
    for (uint32_t k = 0; k < count; ++k) descriptor->connect_port(handle, k, &controls[k]);
    descriptor->connect_port(handle, count, &latency);
    for (uint32_t c = 0; c < 4; ++c) {
        float* channel = outputs == nullptr ? nullptr : outputs[c];
        descriptor->connect_port(handle, count + 1 + c, channel != nullptr ? channel : scratch[c].data());
    }
    descriptor->connect_port(handle, count + 5, sequence.data());
}

void Lv2Instance::process(float* const* outputs, int32_t frames, const Transport* time, double) {
    if (frames < 0) return;
    if (!active) setActive(true);
    for (auto& channel : scratch) {
        // Grown before connectPorts takes the addresses, so a channel the host leaves out has room
        // for the whole block.
        if (channel.size() < static_cast<size_t>(frames)) channel.assign(static_cast<size_t>(frames), 0.0f);
    }
    // The host's events in the order of their frames, each frame's in the order sent.
    std::vector<MidiEvent> sorted = midi;
    // The sort must be stable: frames 5, -3, 0 become -3, 0, 5, as -3 counts as 0 and was sent
    // before the other.
    std::stable_sort(sorted.begin(), sorted.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return std::max(a.frame, 0) < std::max(b.frame, 0);
    });
    midi.clear();
    // Each MIDI event takes 24 bytes: 8 for its time, 8 for the atom header and 3 of data padded
    // to 8. The 256 cover the sequence head and the transport object, which needs 168 bytes with
    // all six properties. The starting 4096 words suffice up to 1354 events.
    const size_t room = (sorted.size() * 24 + 256) / sizeof(uint64_t) + 1;
    if (sequence.size() < room) sequence.assign(room, 0);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &uridMap);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(sequence.data()), sequence.size() * sizeof(uint64_t));
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    if (time != nullptr && (time->changed || !gaveTime)) {
        LV2_Atom_Forge_Frame object;
        // Written at frame 0 and ahead of the MIDI, since the events of a sequence must be in
        // order of time.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, map(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, map(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, static_cast<int64_t>(time->samplePos));
        lv2_atom_forge_key(&forge, map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, time->playing ? 1.0f : 0.0f);
        if ((time->fields & kPositionField) != 0) {
            lv2_atom_forge_key(&forge, map(LV2_TIME__beat));
            lv2_atom_forge_double(&forge, time->ppq);
        }
        if ((time->fields & kTempoField) != 0) {
            lv2_atom_forge_key(&forge, map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, static_cast<float>(time->tempo));
        }
        if ((time->fields & kTimeSignatureField) != 0) {
            lv2_atom_forge_key(&forge, map(LV2_TIME__beatsPerBar));
            lv2_atom_forge_float(&forge, 4.0f);
            lv2_atom_forge_key(&forge, map(LV2_TIME__beatUnit));
            lv2_atom_forge_int(&forge, 4);
        }
        // The object is closed before the MIDI is written; otherwise the events' bytes would be
        // counted into its size.
        lv2_atom_forge_pop(&forge, &object);
        gaveTime = true;
    }
    const LV2_URID midiEvent = map(LV2_MIDI__MidiEvent);
    for (const MidiEvent& event : sorted) {
        const uint8_t bytes[3] = {event.status, event.data1, event.data2};
        lv2_atom_forge_frame_time(&forge, std::max(event.frame, 0));
        lv2_atom_forge_atom(&forge, 3, midiEvent);
        lv2_atom_forge_write(&forge, bytes, 3);
    }
    // Closes the sequence, whose size is complete by now, before the plug-in reads it.
    lv2_atom_forge_pop(&forge, &frame);
    connectPorts(frames == 0 ? nullptr : outputs);
    descriptor->run(handle, static_cast<uint32_t>(frames));
}

}  // namespace compare::lv2

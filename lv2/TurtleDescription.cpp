// Turtle for the manifest, the plug-in description and the presets. Numbers
// are written in their shortest exact form with a C decimal point, whatever
// the locale.

#include "lv2/TurtleDescription.h"

#include <charconv>
#include <cmath>
#include <set>

#include "lv2/PluginVersion.h"
#include "lv2/PortLayout.h"

namespace mpc::lv2 {

namespace {

// Builds the bundle's three Turtle documents as strings. The small helpers return text fragments,
// and three public functions join them behind one shared prefix block. The manifest and the
// presets file both derive preset URIs through presetUris, so the two agree when given the same
// program list. The description checks names and counts before it writes anything and takes its
// port indices from PortLayout. The output names must be filled in, by nameOutputs or by the
// caller, before the description is asked for.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix mod: <http://moddevices.com/ns/mod#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// to_chars writes no terminating null, so the string is cut at result.ptr.
std::string number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // Turtle reads bare digits as an integer, so 1 becomes 1.0. 0.5 and 1e+10 are already
    // non-integer literals and stay as they are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// Whole-number ports (choices, toggles, integers) carry integer literals.
bool wholeNumbers(const Parameter& p) {
    // Tested by exclusion: a kind added to ParameterKind later gets integer literals until this
    // line says otherwise.
    return p.kind != ParameterKind::Float;
}

// lround takes halves away from zero, so a whole-number port given 2.5 is written as 3. Float
// ports keep their exact value through number.
std::string portNumber(const Parameter& p, float value) {
    return wholeNumbers(p) ? std::to_string(static_cast<long>(std::lround(value))) : number(value);
}

// Gives a Turtle string literal with its quotes. A quote or backslash gets a backslash in front,
// so a"b comes out as "a\"b". Bytes of multi-byte UTF-8 characters match none of the tests and
// pass unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // A short Turtle literal cannot span lines, so the break becomes backslash and n, and
        // continue keeps the raw character out.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Units with a standard LV2 name; others are left to the port's label.
const char* unitFor(const std::string& unit) {
    // The match is exact and case-sensitive. On null, controlPort leaves out the units:unit
    // statement.
    if (unit == "dB") return "units:db";
    if (unit == "ms") return "units:ms";
    if (unit == "st") return "units:semitone12TET";
    if (unit == "%") return "units:pc";
    return nullptr;
}

// Turns a program name into a URI fragment of lower-case letters, digits and single hyphens: "Big
// Kick 2!" gives preset-big-kick-2. The set used carries the slugs taken so far from one call to
// the next, so the result depends on the programs named before.
std::string presetUri(const BundleNames& names, const std::string& programName, std::set<std::string>& used) {
    std::string slug;
    for (char c : programName) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') {
            slug += static_cast<char>(c - 'A' + 'a');
        } else if (keep) {
            slug += c;
        } else if (!slug.empty() && slug.back() != '-') {
            // A run of other characters leaves one hyphen, and none at the start. A multi-byte
            // character counts as such a run.
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    // Reached by a name without ASCII letters or digits.
    if (slug.empty()) slug = "preset";
    std::string candidate = slug;
    // The insert is both the test and the reservation: the loop ends once a candidate went in.
    // After "Kick", a program "kick!" finds kick taken and becomes kick-2; a later "Kick 2" then
    // becomes kick-2-2.
    for (int n = 2; !used.insert(candidate).second; ++n) candidate = slug + "-" + std::to_string(n);
    return names.uri + "#preset-" + candidate;
}

// One set serves the whole list, and result k belongs to program k. Putting a program before
// another of the same slug changes the later one's URI, so the manifest and the presets file need
// the same list in the same order.
std::vector<std::string> presetUris(const BundleNames& names, const std::vector<Program>& presets) {
    std::set<std::string> used;
    std::vector<std::string> uris;
    for (const Program& program : presets) uris.push_back(presetUri(names, program.name, used));
    return uris;
}

// Both ends are inclusive, and rangeOf puts the smaller bound in low.
struct PortRange {
    float low;
    float high;
};

PortRange rangeOf(const Parameter& p) {
    switch (p.kind) {
        case ParameterKind::Choice:
            // Four choices give 0 to 3. The size is unsigned, so an empty list would wrap at size
            // minus one; none or one choice gives 0 to 0.
            return {0.0f, p.choices.size() < 2 ? 0.0f : static_cast<float>(p.choices.size() - 1)};
        case ParameterKind::Bool:
            return {0.0f, 1.0f};
        default:
            // Bounds declared in reverse are swapped: min 10 and max -10 give -10 to 10.
            return {p.min < p.max ? p.min : p.max, p.min < p.max ? p.max : p.min};
    }
}

// A plain value as the port carries it: a host that sets the port to it
// stores the same cell value as the plug-in given the value itself.
float portValue(const Parameter& p, float plain) {
    // With four choices, a plain value of 7 is held at 3 and -1 at 0.
    const PortRange range = rangeOf(p);
    return plain < range.low ? range.low : (plain > range.high ? range.high : plain);
}

// Writes one port as a blank node without a trailing separator, which descriptionTurtle adds. The
// id becomes the port's symbol; its uniqueness is checked there, not here.
std::string controlPort(const Parameter& p, uint32_t index) {
    std::string out = "    [\n        a lv2:InputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + quoted(p.id) + " ;\n";
    out += "        lv2:name " + quoted(p.name) + " ;\n";
    if (!p.description.empty()) out += "        rdfs:comment " + quoted(p.description) + " ;\n";
    const PortRange range = rangeOf(p);
    std::vector<std::string> properties;
    switch (p.kind) {
        case ParameterKind::Choice:
            properties = {"lv2:integer", "lv2:enumeration"};
            break;
        case ParameterKind::Bool:
            // Also Trigger, which fires on every change: hosts that honour
            // pprops:trigger set such a port back to its default after each
            // run, which would fire a second hit for every press.
            properties = {"lv2:toggled"};
            break;
        case ParameterKind::Int:
            properties = {"lv2:integer"};
            break;
        case ParameterKind::Float:
            // A logarithmic scale has no meaning at or below zero, so the flag is dropped unless
            // both bounds are positive.
            if (p.log && p.min > 0.0f && p.max > 0.0f) properties = {"pprops:logarithmic"};
            break;
    }
    // This must follow the switch, whose cases assign the whole list and would overwrite it.
    if (!p.automatable) properties.push_back("pprops:notAutomatic");
    // The default is clamped first, so it lies within the minimum and maximum written below.
    out += "        lv2:default " + portNumber(p, portValue(p, p.defaultValue)) + " ;\n";
    out += "        lv2:minimum " + portNumber(p, range.low) + " ;\n";
    // No separator here: each optional statement after this one brings its own in front, so the
    // node closes properly whichever of them are present.
    out += "        lv2:maximum " + portNumber(p, range.high);
    if (!properties.empty()) {
        out += " ;\n        lv2:portProperty ";
        for (size_t i = 0; i < properties.size(); ++i) out += (i == 0 ? "" : " , ") + properties[i];
    }
    if (const char* unit = unitFor(p.unit)) out += std::string(" ;\n        units:unit ") + unit;
    if (p.kind == ParameterKind::Choice) {
        // The value is the choice's index, so the last point equals the maximum from rangeOf.
        for (size_t k = 0; k < p.choices.size(); ++k) {
            out += " ;\n        lv2:scalePoint [ rdfs:label " + quoted(p.choices[k]) + " ; rdf:value " +
                   std::to_string(k) + " ]";
        }
    }
    return out + "\n    ]";
}

// group is the URI of the port's group, or empty; channel its designation in it.
std::string audioPort(const char* direction, const AudioPortName& name, uint32_t index, const std::string& group,
                      const char* channel) {
    std::string out = std::string("    [\n        a ") + direction + " , lv2:AudioPort ;\n        lv2:index " +
                      std::to_string(index) + " ;\n        lv2:symbol " + quoted(name.symbol) +
                      " ;\n        lv2:name " + quoted(name.name);
    // The channel is read only with a group, which lets the inputs pass null for it.
    if (!group.empty()) out += " ;\n        pg:group <" + group + "> ;\n        lv2:designation " + channel;
    return out + "\n    ]";
}

// Group links and the group's own block all take the URI from here, so they name the same subject.
std::string groupUri(const BundleNames& names, const OutputGroup& group) {
    return names.uri + "#" + group.symbol;
}

}  // namespace

std::string manifestTurtle(const BundleNames& names, const std::vector<Program>& presets) {
    std::string out = kPrefixes;
    out += "<" + names.uri + ">\n    a lv2:Plugin ;\n    lv2:binary <" + names.binary + "> ;\n";
    // The same test guards the UI's own block below; the link and the block must appear together.
    if (!names.ui.empty()) out += "    ui:ui <" + names.uri + "#ui> ;\n";
    out += "    rdfs:seeAlso <" + names.description + "> .\n";
    if (!names.ui.empty()) {
        // Embedded in the host's window and driven by its idle calls; with
        // access to the instance it also shows the meters.
        out += "\n<" + names.uri + "#ui>\n    a ui:X11UI ;\n    ui:binary <" + names.ui +
               "> ;\n    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
               "    lv2:optionalFeature ui:resize , ui:touch , <http://lv2plug.in/ns/ext/instance-access> ,\n"
               "        <http://lv2plug.in/ns/ext/data-access> ;\n    lv2:extensionData ui:idleInterface .\n";
    }
    for (const std::string& uri : presetUris(names, presets)) {
        out += "\n<" + uri + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + names.uri + "> ;\n    rdfs:seeAlso <" +
               names.presets + "> .\n";
    }
    return out;
}

// Appends to the lists without clearing them, so a second call on the same names would double the
// outputs. Ports follow bus order, which has to be the plug-in's output channel order.
void nameOutputs(const Plugin& plugin, BundleNames& names) {
    for (const AudioBus& bus : plugin.outputBuses) {
        const std::string name = bus.name;
        std::string symbol;
        // Only ASCII capitals and spaces change: "Side Hits" gives side_hits.
        for (const char c : name) symbol += c == ' ' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        if (bus.channels == 2) {
            names.outputs.push_back({symbol + "_left", name + " Left"});
            names.outputs.push_back({symbol + "_right", name + " Right"});
            names.outputGroups.push_back({symbol + "_out", name + " Output"});
        } else {
            names.outputs.push_back({symbol, name});
        }
    }
}

// Returns the description, or an empty string with the reason in error. The caller must pass error
// empty, since any text in it counts as a failure. When several checks fail, the last one's
// message remains.
std::string descriptionTurtle(const Plugin& plugin, const BundleNames& names, std::string& error) {
    // With 3 parameters, 2 outputs and no inputs, latency is port 3, the outputs are 4 and 5, and
    // events is 6.
    const PortLayout layout{static_cast<uint32_t>(plugin.numParameters()), static_cast<uint32_t>(plugin.numOutputs),
                            static_cast<uint32_t>(plugin.numInputs)};
    // Returns at once, because the port loops below index both name lists up to the layout's
    // counts.
    if (names.outputs.size() != layout.numOutputs || names.inputs.size() != layout.numInputs) {
        error = "the audio port names do not match the plug-in's channel counts";
        return {};
    }
    // Seeded with the two fixed ports' symbols, so a parameter called latency is reported as a
    // clash.
    std::set<std::string> symbols = {"latency", "events"};
    for (const Parameter& p : plugin.params) {
        if (!symbols.insert(p.id).second) error = "two ports share the symbol " + p.id;
    }
    for (const AudioPortName& port : names.outputs) {
        if (!symbols.insert(port.symbol).second) error = "two ports share the symbol " + port.symbol;
    }
    for (const AudioPortName& port : names.inputs) {
        if (!symbols.insert(port.symbol).second) error = "two ports share the symbol " + port.symbol;
    }

    // Each group takes two outputs: three groups with five outputs fail, as 6 is more than 5.
    if (names.outputGroups.size() * 2 > names.outputs.size()) error = "more output groups than pairs of outputs";
    for (const OutputGroup& group : names.outputGroups) {
        if (!symbols.insert(group.symbol).second) error = "two ports or groups share the symbol " + group.symbol;
    }
    // The length is counted in bytes, so an accented UTF-8 letter counts more than once. A length
    // equal to the limit passes.
    if (std::string(plugin.vendor).size() > kMaxBrandLength) error = "the vendor is too long for mod:brand";
    if (std::string(plugin.name).size() > kMaxLabelLength) error = "the name is too long for mod:label";
    if (!error.empty()) return {};

    const Lv2Version version = lv2VersionOf(plugin.version);
    std::string out = kPrefixes;
    // doap:maintainer belongs to a doap:Project.
    out += "<" + names.uri + ">\n    a lv2:Plugin" + (plugin.isInstrument ? " , lv2:InstrumentPlugin" : "") +
           " , doap:Project ;\n    doap:name " + quoted(plugin.name) + " ;\n";
    if (*plugin.description != '\0') out += "    rdfs:comment " + quoted(plugin.description) + " ;\n";
    if (!names.license.empty()) out += "    doap:license <" + names.license + "> ;\n";
    out += "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " + quoted(plugin.vendor) + "\n    ] ;\n";
    out += "    mod:brand " + quoted(plugin.vendor) + " ;\n    mod:label " + quoted(plugin.name) + " ;\n";
    out += "    lv2:minorVersion " + std::to_string(version.minor) + " ;\n    lv2:microVersion " +
           std::to_string(version.micro) + " ;\n";
    // hardRTCapable is a promise to the host that rests on run neither allocating nor locking.
    out += "    lv2:requiredFeature urid:map ;\n    lv2:optionalFeature lv2:hardRTCapable ;\n";
    out += "    lv2:extensionData state:interface ;\n";
    if (!names.outputGroups.empty()) {
        out += "    pg:mainOutput <" + groupUri(names, names.outputGroups.front()) + "> ;\n";
    }
    out += "    lv2:port\n";
    // Collected in index order first, so that the joining loop knows which port is last.
    std::vector<std::string> ports;
    for (uint32_t k = 0; k < layout.numParams; ++k) ports.push_back(controlPort(plugin.params[k], k));
    ports.push_back(
        "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(layout.latency()) +
        " ;\n        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
        "        lv2:designation lv2:latency ;\n"
        "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
        "        lv2:minimum 0 ;\n        lv2:maximum " +
        std::to_string(plugin.latency < 0 ? 0 : plugin.latency) + " ;\n        units:unit units:frame\n    ]");
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        // Group g covers outputs 2g and 2g + 1: output 3 is the right channel of group 1. Outputs
        // beyond the last group get none, so grouped outputs come first.
        const size_t pair = c / 2;
        const bool grouped = pair < names.outputGroups.size();
        ports.push_back(audioPort("lv2:OutputPort", names.outputs[c], layout.firstOutput() + c,
                                  grouped ? groupUri(names, names.outputGroups[pair]) : std::string(),
                                  c % 2 == 0 ? "pg:left" : "pg:right"));
    }
    for (uint32_t c = 0; c < layout.numInputs; ++c) {
        ports.push_back(audioPort("lv2:InputPort", names.inputs[c], layout.firstInput() + c, {}, nullptr));
    }
    ports.push_back("    [\n        a lv2:InputPort , atom:AtomPort ;\n        lv2:index " +
                    std::to_string(layout.events()) +
                    " ;\n        lv2:symbol \"events\" ;\n        lv2:name \"Events\" ;\n"
                    "        atom:bufferType atom:Sequence ;\n"
                    "        atom:supports midi:MidiEvent , time:Position ;\n"
                    "        lv2:designation lv2:control\n    ]");
    // The full stop after the last port ends the plug-in's statements; new plug-in properties
    // belong above the port list.
    for (size_t i = 0; i < ports.size(); ++i) out += ports[i] + (i + 1 < ports.size() ? " ,\n" : " .\n");

    for (size_t g = 0; g < names.outputGroups.size(); ++g) {
        const OutputGroup& group = names.outputGroups[g];
        out += "\n<" + groupUri(names, group) + ">\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol " +
               quoted(group.symbol) + " ;\n    rdfs:label " + quoted(group.label);
        // Group 0 is the main output, and the others refer back to it.
        if (g > 0) out += " ;\n    pg:sideChainOf <" + groupUri(names, names.outputGroups.front()) + ">";
        out += " .\n";
    }
    // The key under which the state interface stores the chunk, so that a
    // saved state validates.
    out += "\n<" + names.uri + "#state>\n    a rdf:Property ;\n    rdfs:label \"state\" ;\n"
           "    rdfs:comment \"Every parameter by its id, as the plug-in's state chunk.\" ;\n"
           "    rdfs:range atom:Chunk .\n";
    return out;
}

std::string presetsTurtle(const Plugin& plugin, const BundleNames& names, const std::vector<Program>& presets) {
    const std::vector<std::string> uris = presetUris(names, presets);
    // Tested before the prefixes are added, so that no programs gives a truly empty text and
    // WriteBundle writes no presets file.
    if (uris.empty()) return {};
    std::string out = kPrefixes;
    for (size_t k = 0; k < uris.size(); ++k) {
        const Program& program = presets[k];
        out += "<" + uris[k] + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + names.uri + "> ;\n    rdfs:label " +
               quoted(program.name);
        // A program may hold fewer values than there are parameters, and the rest get no entry;
        // surplus values are ignored.
        const size_t count = std::min(program.values.size(), plugin.params.size());
        for (size_t i = 0; i < count; ++i) {
            const Parameter& p = plugin.params[i];
            // The first entry opens the lv2:port list and later ones join it with commas, so a
            // program without values has no list at all. Values go through number for every kind:
            // choice 2 is written 2.0.
            out += std::string(i == 0 ? " ;\n    lv2:port " : " ,\n        ") + "[ lv2:symbol " + quoted(p.id) +
                   " ; pset:value " + number(portValue(p, program.values[i])) + " ]";
        }
        out += " .\n\n";
    }
    return out;
}

}  // namespace mpc::lv2

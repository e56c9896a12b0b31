// Runs of the LV2 module's descriptor driven from the fuzzer's bytes: control
// values, then an atom sequence of MIDI events, time:Position and other
// objects whose properties have any key, type, size and depth, and atoms of
// any type, then the run. The sequence's own size stays within its buffer,
// as a host's does; every size inside it is the fuzzer's. Every output sample
// stays finite within [-1, 1], and nothing is written past the run.

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "lv2/PortLayout.h"

namespace {

constexpr uint32_t kMaxFrames = 4096;
constexpr uint32_t kRoom = 16;
constexpr float kUntouched = 4096.0f;
constexpr size_t kSequenceBytes = 16384;
constexpr int kMaxDepth = 24;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 22050.0, 1.0, 768000.0};

// The URIs a fuzzer picks from; any other number is a URID no one mapped.
const char* const kUris[] = {
    LV2_ATOM__Float,    LV2_ATOM__Double,     LV2_ATOM__Int,          LV2_ATOM__Long,
    LV2_ATOM__Bool,     LV2_ATOM__Object,     LV2_ATOM__Blank,        LV2_ATOM__Sequence,
    LV2_ATOM__Tuple,    LV2_ATOM__String,     LV2_ATOM__Chunk,        LV2_MIDI__MidiEvent,
    LV2_TIME__Position, LV2_TIME__frame,      LV2_TIME__speed,        LV2_TIME__bar,
    LV2_TIME__barBeat,  LV2_TIME__beat,       LV2_TIME__beatsPerBar,  LV2_TIME__beatUnit,
    LV2_TIME__beatsPerMinute, LV2_TIME__framesPerSecond, LV2_ATOM__frameTime, LV2_ATOM__URID,
};
constexpr uint32_t kNumUris = sizeof kUris / sizeof kUris[0];

std::map<std::string, LV2_URID>& mapped() {
    static std::map<std::string, LV2_URID> ids;
    return ids;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    return mapped().emplace(uri, static_cast<LV2_URID>(mapped().size() + 1)).first->second;
}

LV2_URID_Map urisMap = {nullptr, &mapUri};

LV2_URID pickUrid(fuzz::FuzzInput& input) {
    const uint8_t pick = input.byte();
    if (pick < 0xf0) return mapUri(nullptr, kUris[pick % kNumUris]);
    return input.value<uint32_t>();
}

// Writes into a fixed buffer and never past it; an atom's size is the
// fuzzer's own or what was written, as it says.
class Writer {
public:
    explicit Writer(uint8_t* buffer) : buffer(buffer) {}
    size_t used() const { return at; }
    size_t room() const { return kSequenceBytes - at; }
    void put(const void* bytes, size_t size) {
        if (size > room()) size = room();
        std::memcpy(buffer + at, bytes, size);
        at += size;
    }
    template <typename T>
    void put(const T& value) {
        put(&value, sizeof value);
    }
    void pad() {
        const uint8_t zeros[8] = {};
        put(zeros, (8 - at % 8) % 8);
    }
    // Where a size word sits, so that it can be filled in afterwards.
    size_t mark() const { return at; }
    void sizeAt(size_t mark, uint32_t size) {
        if (mark + sizeof size <= kSequenceBytes) std::memcpy(buffer + mark, &size, sizeof size);
    }

private:
    uint8_t* buffer;
    size_t at = 0;
};

void writeAtom(fuzz::FuzzInput& input, Writer& out, int depth);

// An object's body: its id and type, then properties of any key and value.
void writeObjectBody(fuzz::FuzzInput& input, Writer& out, int depth) {
    out.put(static_cast<uint32_t>(input.byte() % 4));  // id
    out.put(input.byte() < 192 ? mapUri(nullptr, LV2_TIME__Position) : pickUrid(input));
    const int properties = input.byte() % 12;
    for (int p = 0; p < properties && out.room() > 0; ++p) {
        out.put(pickUrid(input));                   // key
        out.put(static_cast<uint32_t>(input.byte() % 2));  // context
        writeAtom(input, out, depth + 1);
    }
}

// One atom: a header and a body of the chosen kind; its size word is either
// the size of what was written or any number the fuzzer gives.
void writeAtom(fuzz::FuzzInput& input, Writer& out, int depth) {
    const uint8_t kind = input.byte();
    const size_t sizeMark = out.mark();
    out.put(uint32_t{0});
    const size_t start = out.mark() + sizeof(uint32_t);
    switch (depth < kMaxDepth ? kind % 8 : kind % 6) {
        case 0:
            out.put(mapUri(nullptr, LV2_ATOM__Float));
            out.put(input.value<float>());
            break;
        case 1:
            out.put(mapUri(nullptr, LV2_ATOM__Double));
            out.put(input.value<double>());
            break;
        case 2:
            out.put(mapUri(nullptr, LV2_ATOM__Int));
            out.put(input.value<int32_t>());
            break;
        case 3:
            out.put(mapUri(nullptr, LV2_ATOM__Long));
            out.put(input.value<int64_t>());
            break;
        case 4:
        case 5: {
            out.put(pickUrid(input));
            const size_t length = input.byte() % 24;
            for (size_t b = 0; b < length; ++b) out.put(input.byte());
            break;
        }
        default:
            out.put(mapUri(nullptr, kind & 0x80 ? LV2_ATOM__Blank : LV2_ATOM__Object));
            writeObjectBody(input, out, depth);
            break;
    }
    const uint8_t lie = input.byte();
    const uint32_t written = static_cast<uint32_t>(out.mark() - start);
    out.sizeAt(sizeMark, lie < 224 ? written : written + static_cast<uint32_t>(static_cast<int8_t>(lie)));
    out.pad();
}

// A run's sequence: events with any frame times, then the sequence's size,
// which is what was written or any smaller number. Returns the bytes the
// sequence takes with its header.
size_t writeSequence(fuzz::FuzzInput& input, uint8_t* buffer, uint32_t frames) {
    Writer out(buffer);
    out.put(uint32_t{0});
    out.put(mapUri(nullptr, LV2_ATOM__Sequence));
    out.put(uint32_t{0});  // unit: frames
    out.put(uint32_t{0});
    const int events = input.byte() % 48;
    for (int e = 0; e < events && out.room() >= 16; ++e) {
        const uint8_t when = input.byte();
        const int64_t frame = when < 200   ? (frames == 0 ? 0 : input.value<uint16_t>() % frames)
                              : when < 250 ? static_cast<int64_t>(frames) - 1 + (when - 225)
                                           : input.value<int64_t>();
        out.put(frame);
        if (input.byte() < 96) {
            const size_t sizeMark = out.mark();
            out.put(uint32_t{0});
            out.put(mapUri(nullptr, LV2_MIDI__MidiEvent));
            const uint32_t length = input.byte() % 6;
            for (uint32_t b = 0; b < length; ++b) out.put(input.byte());
            out.sizeAt(sizeMark, length);
            out.pad();
        } else {
            writeAtom(input, out, 0);
        }
    }
    const uint32_t body = static_cast<uint32_t>(out.used() - sizeof(LV2_Atom));
    const uint32_t claimed = input.byte() < 240 ? body : input.value<uint32_t>() % (body + 1);
    out.sizeAt(0, claimed);
    return sizeof(LV2_Atom) + claimed;
}

struct Ports {
    explicit Ports(const mpc::lv2::PortLayout& layout) : layout(layout) {}
    mpc::lv2::PortLayout layout;
    std::vector<float> controls;
    float latency = 0.0f;
    std::vector<std::vector<float>> outputs;
    alignas(8) uint8_t sequence[kSequenceBytes];
};

mpc::lv2::PortLayout pluginLayout() {
    const std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    return {static_cast<uint32_t>(plugin->numParameters()), static_cast<uint32_t>(plugin->numOutputs),
            static_cast<uint32_t>(plugin->numInputs)};
}

}  // namespace

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Ports ports(pluginLayout());
    const mpc::lv2::PortLayout& layout = ports.layout;
    fuzz::FuzzInput input(data, size);
    const LV2_Feature mapFeature = {LV2_URID__map, &urisMap};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = lv2_descriptor(0);

    const uint8_t rate = input.byte();
    const double sampleRate = rate & 0x80 ? input.value<double>() : kRates[rate % 8];
    LV2_Handle plugin = descriptor->instantiate(descriptor, sampleRate, "", features);
    if (plugin == nullptr) return 0;

    ports.controls.assign(layout.numParams, std::nanf(""));  // NaN: the plug-in keeps its value
    ports.outputs.assign(layout.numOutputs, std::vector<float>(kMaxFrames + kRoom, kUntouched));
    for (uint32_t k = 0; k < layout.numParams; ++k) descriptor->connect_port(plugin, k, &ports.controls[k]);
    descriptor->connect_port(plugin, layout.latency(), &ports.latency);
    for (uint32_t c = 0; c < layout.numOutputs; ++c)
        descriptor->connect_port(plugin, layout.firstOutput() + c, ports.outputs[c].data());
    if (input.byte() & 1) descriptor->activate(plugin);

    for (int run = 0; run < 12 && input.remaining() > 0; ++run) {
        const int writes = input.byte() % 6;
        for (int w = 0; w < writes; ++w) {
            const uint32_t k = input.byte() % layout.numParams;
            const uint8_t how = input.byte();
            ports.controls[k] = how & 1 ? input.value<float>() : static_cast<float>(how) - 20.0f;
        }
        const uint32_t frames = input.value<uint16_t>() % (kMaxFrames + 1);
        const size_t length = writeSequence(input, ports.sequence, frames);
        // A buffer of just the sequence's size, so that a read past it is caught.
        std::vector<uint8_t> sequence(ports.sequence, ports.sequence + length);
        const uint8_t events = input.byte();
        descriptor->connect_port(plugin, layout.events(), events < 8 ? nullptr : sequence.data());
        for (auto& channel : ports.outputs) std::fill(channel.begin(), channel.end(), kUntouched);
        descriptor->run(plugin, frames);
        for (uint32_t c = 0; c < layout.numOutputs; ++c) {
            const std::vector<float>& channel = ports.outputs[c];
            for (uint32_t n = 0; n < frames; ++n) {
                if (!std::isfinite(channel[n]) || std::fabs(channel[n]) > 1.0f)
                    fuzz::fail("output out of [-1, 1]", static_cast<int32_t>(c * 100000 + n), channel[n]);
            }
            for (uint32_t n = frames; n < frames + kRoom; ++n) {
                if (channel[n] != kUntouched)
                    fuzz::fail("output written past the run", static_cast<int32_t>(c * 100000 + n), channel[n]);
            }
        }
    }
    descriptor->cleanup(plugin);
    return 0;
}

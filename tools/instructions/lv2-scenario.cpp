// Plays one fixed scenario through the built LV2 module, as a host does, for
// an instruction counter to measure the run callback: every run goes through
// tundrix_block_call and inside it between the two marker functions, as in
// tundrix-scenario. The control ports hold the parameters' defaults (the
// four-voice session: Ghost off, Decay 200 %) and the event port an empty
// sequence, or in the four-voice session a note-on every 1024 frames for the
// first four, as tundrix-scenario sends them.
//
//   tundrix-lv2-scenario MODULE SCENARIO FRAMES

#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "lv2/PortLayout.h"

extern "C" {
// Volatile makes each store a side effect the compiler must keep, so the marker functions do not
// end up empty.
volatile int tundrix_marker = 0;
__attribute__((noinline)) void tundrix_block_begin() {
    tundrix_marker = 1;
}
__attribute__((noinline)) void tundrix_block_end() {
    tundrix_marker = 2;
}
// Kept out of line and with C linkage, so that it stays a function of its own under a plain symbol
// name.
__attribute__((noinline)) void tundrix_block_call(const LV2_Descriptor* descriptor, LV2_Handle handle,
                                                  uint32_t frames) {
    tundrix_block_begin();
    descriptor->run(handle, frames);
    tundrix_block_end();
}
}

namespace {

constexpr double kSampleRate = 44100.0;

// The block is both the frame count of each run and the length of each output buffer.
struct Scenario {
    const char* name;
    const char* description;
    uint32_t block;
    bool fourVoices;
};

const Scenario kScenarios[] = {
    {"lv2-idle-512", "LV2 run: idle, defaults, no events, block 512", 512, false},
    {"lv2-idle-16", "LV2 run: idle, block 16", 16, false},
    {"lv2-four-voices-64", "LV2 run: four overlapping voices, Ghost off, block 64", 64, true},
};

// A URI's identifier is its index plus one, because LV2 reserves 0 for no URID. Entries must
// therefore never be removed or reordered.
std::vector<std::string> uris;

// The first URI mapped gets 1, the next new one 2, and a repeated one its earlier number. The
// module and main share this table, so the event types written below match those the module has
// looked up.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    for (size_t k = 0; k < uris.size(); ++k) {
        if (uris[k] == uri) return static_cast<LV2_URID>(k + 1);
    }
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

}  // namespace

int main(int argc, char** argv) {
    const Scenario* scenario = nullptr;
    if (argc == 4) {
        for (const Scenario& s : kScenarios) {
            if (std::strcmp(argv[2], s.name) == 0) scenario = &s;
        }
    }
    if (scenario == nullptr) {
        std::fprintf(stderr, "usage: %s MODULE SCENARIO FRAMES\nscenarios:\n", argv[0]);
        for (const Scenario& s : kScenarios) std::fprintf(stderr, "  %-15s %s\n", s.name, s.description);
        return 2;
    }
    const long frames = std::atol(argv[3]);

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry = library == nullptr
                           ? nullptr
                           : reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    // A file that does not load, a missing symbol and an empty index 0 all end as a null
    // descriptor, so one check covers them.
    const LV2_Descriptor* descriptor = entry == nullptr ? nullptr : entry(0);
    if (descriptor == nullptr) {
        std::fprintf(stderr, "%s has no LV2 plug-in\n", argv[1]);
        return 2;
    }
    LV2_URID_Map map{nullptr, &mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LV2_Handle handle = descriptor->instantiate(descriptor, kSampleRate, "", features);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s made no instance\n", argv[1]);
        return 2;
    }

    // This linked-in instance is never run; it supplies the port counts and default values for the
    // loaded module.
    const tundrix::TUNDRIX defaults;
    const mpc::lv2::PortLayout layout{static_cast<uint32_t>(defaults.numParameters()),
                                      static_cast<uint32_t>(defaults.numOutputs),
                                      static_cast<uint32_t>(defaults.numInputs)};
    // The ports keep pointers to these elements, so the vector must not be resized once they are
    // connected.
    std::vector<float> controls(layout.numParams);
    for (uint32_t k = 0; k < layout.numParams; ++k) {
        controls[k] = defaults.getParameterPlain(static_cast<int32_t>(k));
        descriptor->connect_port(handle, k, &controls[k]);
    }
    // Setting these after connect_port is enough, since the module reads the values through the
    // connected pointers.
    if (scenario->fourVoices) {
        controls[tundrix::kGhost] = 0.0f;
        controls[tundrix::kDecay] = 200.0f;
    }
    float latency = 0.0f;
    descriptor->connect_port(handle, layout.latency(), &latency);
    std::vector<std::vector<float>> channels(layout.numOutputs, std::vector<float>(scenario->block));
    for (uint32_t c = 0; c < layout.numOutputs; ++c) {
        descriptor->connect_port(handle, layout.firstOutput() + c, channels[c].data());
    }
    // An empty sequence, or one holding a note-on at frame 0.
    struct NoteSequence {
        // The members follow the memory layout of an atom sequence: header, event header, then the
        // event's body. The three MIDI bytes sit in eight because events are padded to 64 bits.
        LV2_Atom_Sequence sequence;
        LV2_Atom_Event event;
        uint8_t bytes[8];
    };
    // Zeroing also sets the event's time stamp to frame 0.
    NoteSequence events{};
    events.sequence.atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
    events.event.body.type = mapUri(nullptr, LV2_MIDI__MidiEvent);
    events.event.body.size = 3;
    // Note-on on the first MIDI channel, key 36, velocity 100.
    events.bytes[0] = 0x90;
    events.bytes[1] = 36;
    events.bytes[2] = 100;
    descriptor->connect_port(handle, layout.events(), &events);
    if (descriptor->activate != nullptr) descriptor->activate(handle);

    // The last run is always a full block, so the length rounds up: 100 frames at block 64 make
    // two runs, 128 frames.
    for (long start = 0; start < frames; start += scenario->block) {
        // Block starts must land exactly on multiples of 1024. At block 64 every sixteenth does,
        // giving notes at 0, 1024, 2048 and 3072; a block size that does not divide 1024 would
        // miss some.
        const bool note = scenario->fourVoices && start < 4096 && start % 1024 == 0;
        // The note's bytes stay in place throughout, and the size alone decides whether the module
        // sees them. It leaves out the atom's own header: 8 bytes for an empty sequence, 8 + 16 +
        // 8 = 32 with the note.
        events.sequence.atom.size = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) +
                                                          (note ? sizeof(LV2_Atom_Event) + sizeof events.bytes : 0));
        tundrix_block_call(descriptor, handle, scenario->block);
    }
    // LV2 lets a plug-in leave activate and deactivate null, unlike cleanup.
    if (descriptor->deactivate != nullptr) descriptor->deactivate(handle);
    descriptor->cleanup(handle);
    return 0;
}

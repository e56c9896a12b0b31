#pragma once
// An LV2 host on lilv for the built bundle: finds the plug-in by its URI in
// the bundle, instantiates it with a URID map, connects every port and runs
// it with an atom sequence of MIDI and time:Position events per run.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2host {

class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    const LV2_Feature* const* features() const { return featureList; }
    LV2_URID_Map* lv2Map() { return &mapData; }
    LV2_URID_Unmap* lv2Unmap() { return &unmapData; }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
    LV2_Feature mapFeature;
    LV2_Feature unmapFeature;
    const LV2_Feature* featureList[3];
};

// The world with the bundle loaded; one per process.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& shared();
    const LilvPlugin* plugin() const { return found; }
    LilvWorld* world() const { return lilv; }
    UridMap& urids() { return map; }

private:
    LilvWorld* lilv;
    const LilvPlugin* found = nullptr;
    UridMap map;
};

struct Position {
    int64_t frame = 0;                      // within the run
    std::optional<int64_t> transportFrame;  // time:frame, the host's own sample position
    std::optional<float> speed;
    std::optional<float> beatsPerMinute;
    std::optional<double> beat;
    std::optional<int64_t> bar;
    std::optional<float> barBeat;
    std::optional<float> beatsPerBar;
    std::optional<int32_t> beatUnit;
};

struct MidiEvent {
    int64_t frame;
    std::vector<uint8_t> bytes;
};

class Plugin {
public:
    explicit Plugin(double sampleRate, World& world = World::shared());
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    uint32_t numControls() const { return static_cast<uint32_t>(controls.size()); }
    float& control(uint32_t index) { return controls[index]; }
    // The port number of the index'th control input.
    uint32_t controlPort(uint32_t index) const { return controlPorts[index]; }
    // The control input whose symbol this is.
    float& control(const std::string& symbol);
    float latency() const { return latencyValue; }
    void activate();
    void deactivate();
    // One run of frames on outputs filled with 1.0 first; events sorted by frame.
    void run(uint32_t frames, const std::vector<MidiEvent>& midi = {}, const std::vector<Position>& positions = {});
    // The outputs of the last run.
    const std::vector<std::vector<float>>& outputs() const { return channels; }

    // The state interface called directly, as lilv's state API does, with
    // the plug-in's status.
    LV2_State_Status saveChunk(std::vector<uint8_t>& bytes, uint32_t& type);
    LV2_State_Status restoreChunk(const std::vector<uint8_t>& bytes, uint32_t type);
    // A snapshot through lilv's state API, written out as Turtle.
    std::string saveState();
    // The snapshot read back from Turtle and restored, port values included.
    void restoreState(const std::string& turtle);
    // The preset with this label from the bundle, restored as a host loads it.
    void loadPreset(const std::string& label);

    LilvInstance* instance() const { return lilvInstance; }
    // Outputs are at least this long, so that a run of 0 frames has buffers.
    uint32_t minimumBuffer = 0;
    // Writes the MIDI events and then the positions, each list as given,
    // instead of merging them by frame: a host that breaks the order.
    bool unordered = false;
    uint32_t latencyPort = 0;
    uint32_t eventPort = 0;

private:
    void restore(LilvState* state);
    void forgeNumber(LV2_URID key, float value);
    World& world;
    LilvInstance* lilvInstance = nullptr;
    std::vector<float> controls;
    std::vector<uint32_t> controlPorts;
    std::vector<uint32_t> outputPorts;
    std::vector<std::vector<float>> channels;
    float latencyValue = -1.0f;
    std::vector<uint64_t> sequence;  // 8-byte aligned atom buffer
    LV2_Atom_Forge forge;
    bool active = false;
};

}  // namespace lv2host

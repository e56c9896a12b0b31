#pragma once
// One LV2 instance: the plug-in object, the host's port buffers and what the
// run callback keeps between runs.
//
// Threads: instantiate, activate, deactivate, restore and cleanup come from
// host threads and never run at the same time as run; save may come from a
// host thread at any time, also while run goes on, and takes the cells of
// one run; connect may come at any time but from the audio thread while
// processing; run is the audio thread and must not allocate, lock or throw.

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BlockRunner.h"
#include "core/Plugin.h"
#include "core/SegmentLoop.h"
#include "lv2/HostTransport.h"
#include "lv2/PortLayout.h"
#include "lv2/Uris.h"

namespace mpc::lv2 {

class Instance final {
public:
    Instance(std::unique_ptr<Plugin> plugin, double sampleRate, const LV2_URID_Map& map, const char* stateKeyUri);

    void connect(uint32_t port, void* data);
    void activate();
    // Never throws: a run that fails is silenced by the segment loop.
    void run(uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    Plugin& plugin() { return *object; }

private:
    // Whether every control port holds the bits last copied into the cells.
    bool controlsUnchanged();
    void copyControls();
    // Any other run than the common one, through the segment loop.
    void runInSegments(float** inputs, uint32_t frames);
    void readRun(SegmentLoop& loop, uint32_t frames);

    std::unique_ptr<Plugin> object;
    PortLayout layout;
    Uris uris;
    std::vector<const float*> controls;  // never null: an unconnected port reads no number
    std::vector<float> lastControls;     // the port values last copied into the cells
    std::vector<float> portValues;       // this run's port values
    // The first control port where the host connected all of them as one
    // word-aligned array, in port order; null otherwise.
    const float* controlArray = nullptr;
    float* latencyPort = nullptr;
    std::vector<float*> outputPorts;
    std::vector<float*> inputPorts;
    const void* eventPort = nullptr;
    SegmentLoop loop;
    // The MIDI of a common run.
    MidiMessage runMidi[kMaxMidiMessages] = {};
    int32_t numRunMidi = 0;
    // An activation resets the plug-in in the first run, once the ports are in the cells.
    bool activationPending = true;
    // After a restore, ports that agree with the restored values keep the restored cells.
    bool restoredValues = false;
};

}  // namespace mpc::lv2

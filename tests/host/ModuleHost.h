#pragma once
// A minimal host for the built module: loads it with dlopen, resolves
// VSTPluginMain and drives instances through their effect records. The host
// callback is scriptable (version answer, time answer) and records every
// request the plug-in makes.

#include <cstdint>
#include <functional>
#include <vector>

#include "vst/VstRecords.h"

namespace host {

using mpc::EffectRecord;

struct HostRequest {
    EffectRecord* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float option;
};

class ScriptedHost {
public:
    ScriptedHost();
    ~ScriptedHost();
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    static intptr_t callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float option);
    int count(int32_t opcode) const;
    // The time answer for a block: the transport at the block's first frame.
    void setTransport(bool playing, double tempo, double ppqPosition, double samplePosition, double sampleRate);

    intptr_t versionAnswer = 2400;
    bool answersTime = false;
    mpc::VstTimeInfo timeInfo = {};
    std::vector<HostRequest> requests;
};

using EntryPoint = EffectRecord* (*)(mpc::HostCallback);

// The module's entry point, loaded once per process.
EntryPoint moduleEntryPoint();

// One instance of the module; closed through effClose when it goes.
class Instance {
public:
    explicit Instance(mpc::HostCallback callback = &ScriptedHost::callback);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float option = 0.0f);
    void setParameter(int32_t index, float value) { effect->setParameter(effect, index, value); }
    float getParameter(int32_t index) { return effect->getParameter(effect, index); }
    // Runs one block on freshly filled output buffers (every sample 1.0).
    void processBlock(int32_t numFrames);
    // effSetSampleRate, effSetBlockSize and mains on, as a host starts an instance.
    void start(float sampleRate, int32_t blockSize);
    // effProcessEvents with a host-side list of the given MIDI events.
    intptr_t sendMidi(const std::vector<mpc::VstMidiEvent>& events);
    // Renders totalFrames in blocks of blockSize and returns every output
    // channel whole; beforeBlock runs with each block's first frame.
    using BlockHook = std::function<void(int64_t firstFrame)>;
    std::vector<std::vector<float>> render(int64_t totalFrames, int32_t blockSize, const BlockHook& beforeBlock = {});
    void close();

    EffectRecord* effect = nullptr;
    std::vector<std::vector<float>> outputs;
};

}  // namespace host

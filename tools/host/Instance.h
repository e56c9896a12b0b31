#pragma once
// One instance of a module, driven through its effect record as a host does;
// closed through effClose when it goes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/host/Descriptor.h"
#include "tools/host/Module.h"
#include "tools/host/ScriptedHost.h"
#include "vst/abi/VstRecords.h"

namespace host {

class Instance {
public:
    // effect stays null when the module makes no instance.
    explicit Instance(const Module& module, mpc::HostCallback callback = &ScriptedHost::callback);
#ifdef TUNDRIX_MODULE_PATH
    explicit Instance(mpc::HostCallback callback = &ScriptedHost::callback) : Instance(defaultModule(), callback) {}
#endif
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float option = 0.0f);
    void setParameter(int32_t index, float value) {
        effect->setParameter(effect, index, value);
    }
    float getParameter(int32_t index) {
        return effect->getParameter(effect, index);
    }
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

    // effString2Parameter with the text as a host would type it; the plug-in's answer.
    intptr_t setParameterText(int32_t index, const std::string& text);
    // effGetParamDisplay.
    std::string parameterDisplay(int32_t index);
    // The 'MPcs' descriptor text, empty when the plug-in gives none.
    std::string descriptorText();
    // The descriptor read into records; throws std::runtime_error when there
    // is none or it is malformed.
    Descriptor describe();
    // Every parameter's plain value ('MPcs' bulk read); empty when refused.
    std::vector<float> plainValues();
    // effSetChunk: a whole bank (isProgram false) or one program; the plug-in's answer.
    intptr_t setChunk(const void* data, size_t size, bool isProgram);
    // effGetChunk, copied out; empty when the plug-in gives none.
    std::vector<uint8_t> getChunk(bool isProgram);

    EffectRecord* effect = nullptr;
    std::vector<std::vector<float>> outputs;

private:
    std::vector<float*> pointers_;  // kept, so that a long render allocates nothing per block
};

}  // namespace host

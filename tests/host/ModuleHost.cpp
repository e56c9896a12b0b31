/*
 * Loads the module, resolves its entry point and drives its instances through their effect
 * records. The plug-in's requests arrive at a static callback, which finds the living ScriptedHost
 * through one file-wide pointer. Creating an instance already triggers a request, so the host must
 * exist before an Instance that uses the default callback. From then on calls go through the
 * record until close gives it up.
 */
#include "tests/host/ModuleHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
// Holds one host at a time: a newer ScriptedHost replaces it, and the destructor of either one
// sets it to null.
ScriptedHost* activeHost = nullptr;
}

ScriptedHost::ScriptedHost() {
    activeHost = this;
}
ScriptedHost::~ScriptedHost() {
    activeHost = nullptr;
}

intptr_t ScriptedHost::callback(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float option) {
    ScriptedHost* self = activeHost;
    if (self == nullptr) return 0;
    // Recorded before the answer is chosen, so requests that get the default 0 are counted as
    // well.
    self->requests.push_back({effect, opcode, index, value, ptr, option});
    switch (opcode) {
        case mpc::audioMasterVersion:
            return self->versionAnswer;
        case mpc::audioMasterGetTime:
            // The plug-in receives a pointer into the host object; it is valid while the host
            // lives, and the next setTransport changes what it points to.
            return self->answersTime ? reinterpret_cast<intptr_t>(&self->timeInfo) : 0;
        default:
            return 0;
    }
}

int ScriptedHost::count(int32_t opcode) const {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [opcode](const HostRequest& r) { return r.opcode == opcode; }));
}

void ScriptedHost::setTransport(bool playing, double tempo, double ppqPosition, double samplePosition,
                                double sampleRate) {
    answersTime = true;
    // Clears what an earlier call left, so fields not set below are zero.
    timeInfo = {};
    timeInfo.samplePos = samplePosition;
    timeInfo.sampleRate = sampleRate;
    timeInfo.ppqPos = ppqPosition;
    timeInfo.tempo = tempo;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = mpc::kVstTempoValid | mpc::kVstPpqPosValid | mpc::kVstTimeSigValid;
    if (playing) timeInfo.flags |= mpc::kVstTransportPlaying;
}

EntryPoint moduleEntryPoint() {
    // A function-local static is initialised once, even with several threads. The handle is never
    // closed, which keeps the entry pointer valid until the process ends.
    static EntryPoint entry = [] {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        void* handle = dlopen(TUNDRIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", TUNDRIX_MODULE_PATH, dlerror());
            std::abort();
        }
        void* symbol = dlsym(handle, "VSTPluginMain");
        if (symbol == nullptr) {
            std::fprintf(stderr, "no VSTPluginMain in %s\n", TUNDRIX_MODULE_PATH);
            std::abort();
        }
        return reinterpret_cast<EntryPoint>(symbol);
    }();
    return entry;
}

Instance::Instance(mpc::HostCallback callback) : effect(moduleEntryPoint()(callback)) {
    // After a failed creation outputs stays empty and effect stays null. Only close copes with
    // that, so tests check effect before they use the instance.
    if (effect == nullptr) {
        ADD_FAILURE() << "the module made no instance";
        return;
    }
    outputs.resize(static_cast<size_t>(effect->numOutputs));
}

Instance::~Instance() {
    close();
}

intptr_t Instance::call(int32_t opcode, int32_t index, intptr_t value, void* ptr, float option) {
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

void Instance::processBlock(int32_t numFrames) {
    std::vector<float*> pointers;
    for (auto& channel : outputs) {
        channel.assign(static_cast<size_t>(numFrames), 1.0f);
        // Taken after assign, which may move the channel's storage.
        pointers.push_back(channel.data());
    }
    effect->processReplacing(effect, nullptr, pointers.data(), numFrames);
}

void Instance::start(float sampleRate, int32_t blockSize) {
    call(mpc::effSetSampleRate, 0, 0, nullptr, sampleRate);
    call(mpc::effSetBlockSize, 0, blockSize);
    call(mpc::effMainsChanged, 0, 1);
}

intptr_t Instance::sendMidi(const std::vector<mpc::VstMidiEvent>& events) {
    // The list's header declares room for two pointers; longer lists run on past it.
    std::vector<mpc::VstMidiEvent> copies(events);
    std::vector<unsigned char> list(offsetof(mpc::VstEvents, events) + (copies.size() + 2) * sizeof(void*));
    const int32_t count = static_cast<int32_t>(copies.size());
    std::memcpy(list.data() + offsetof(mpc::VstEvents, numEvents), &count, sizeof count);
    for (size_t i = 0; i < copies.size(); ++i) {
        mpc::VstMidiEvent* event = &copies[i];
        // Stores the address of the copy, not the event itself. Both vectors live until the
        // dispatcher returns, so the list is good for the length of that call only.
        std::memcpy(list.data() + offsetof(mpc::VstEvents, events) + i * sizeof event, &event, sizeof event);
    }
    return call(mpc::effProcessEvents, 0, 0, list.data());
}

std::vector<std::vector<float>> Instance::render(int64_t totalFrames, int32_t blockSize, const BlockHook& beforeBlock) {
    std::vector<std::vector<float>> whole(outputs.size());
    for (int64_t first = 0; first < totalFrames; first += blockSize) {
        // Runs ahead of the block, so a transport or event set by the hook applies to the block
        // starting at first.
        if (beforeBlock) beforeBlock(first);
        // The last block may be shorter: 28096 frames in blocks of 256 end with one of 192.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, totalFrames - first));
        processBlock(frames);
        for (size_t c = 0; c < outputs.size(); ++c)
            whole[c].insert(whole[c].end(), outputs[c].begin(), outputs[c].end());
    }
    return whole;
}

void Instance::close() {
    // Makes a second close harmless, as when the destructor runs after an explicit close.
    if (effect == nullptr) return;
    call(mpc::effClose);
    effect = nullptr;
}

}  // namespace host

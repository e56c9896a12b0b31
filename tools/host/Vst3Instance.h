#pragma once
// One instance of a VST 3 module driven as a host drives it: created through
// the factory, initialised with a host context, set up, activated, and given
// blocks with their parameter changes, events and transport; terminated and
// released when it goes.

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/host/Vst3HostObjects.h"
#include "tools/host/Vst3Module.h"

namespace host::vst3 {

using Channels = std::vector<std::vector<float>>;

class Vst3Instance {
public:
    // Class 0 of the module's factory; throws LoadError when it makes none.
    explicit Vst3Instance(const Vst3Module& module);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // setupProcessing, setActive and setProcessing, as a host starts an instance.
    void start(double sampleRate, int32_t maxBlock, int32_t processMode = kRealtime);
    void stop();
    // The transport the next blocks carry; playing advances it block by block.
    void setTransport(bool playing, double tempo, double ppqPosition, int64_t samplePosition);
    // One block on freshly filled outputs (every sample 1.0), with the pending
    // changes and events, which are then cleared. The plug-in's answer.
    tresult processBlock(int32_t numFrames);
    // The same into the host's own four channels, any of them null.
    tresult processInto(float* const* channels, int32_t numFrames);
    // Renders totalFrames in blocks of blockSize and returns every output
    // channel whole; beforeBlock runs with each block's first frame.
    using BlockHook = std::function<void(int64_t firstFrame, int32_t frames)>;
    Channels render(int64_t totalFrames, int32_t blockSize, const BlockHook& beforeBlock = {});

    // A value as a host sets one: into the controller's view and the next
    // block's change queue at offset 0.
    void setParameter(ParamID id, double value);

    std::vector<uint8_t> getState();
    tresult setState(const std::vector<uint8_t>& bytes);
    // The parameter whose title is given; -1 when there is none.
    int32_t parameterIndex(const std::string& title);

    HostApplication application;
    ComponentHandler handler;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IMidiMapping* midiMapping = nullptr;
    IUnitInfo* unitInfo = nullptr;
    ParameterChanges changes;
    // What the plug-in reported in the last block: its changes, and each
    // output bus's silence flags, kFlagsLeftAlone where it wrote none.
    static constexpr uint64_t kFlagsLeftAlone = 0x5A5A5A5A5A5A5A5Aull;
    ParameterChanges outputChanges;
    uint64_t silenceFlags[2] = {};
    EventList events;
    ProcessContext context{};
    bool sendsContext = false;
    double sampleRate = 44100.0;
    Channels outputs;

private:
    std::vector<float*> pointers_;
    bool active_ = false;
};

}  // namespace host::vst3

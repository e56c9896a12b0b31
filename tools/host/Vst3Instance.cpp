/*
 * Takes one plug-in object from creation to release and feeds it blocks in between. The
 * constructor gathers the object's interfaces, start() readies it for audio and stop() undoes
 * that. Changes and events pile up in public members between blocks; processInto() hands them
 * over, empties them and keeps what the plug-in reported. render() goes through processBlock(),
 * which goes through processInto(). Call start() before processBlock() or render(), since it makes
 * the four output channels they index.
 */
#include "tools/host/Vst3Instance.h"

#include <algorithm>
#include <string>

namespace host::vst3 {

namespace {

// Success gives the caller a reference to release; null means no object or no such interface.
template <typename Face>
Face* faceOf(FUnknown* object) {
    void* face = nullptr;
    if (object == nullptr ||
        object->queryInterface(reinterpret_cast<const char*>(Face::iid.bytes), &face) != kResultOk) {
        return nullptr;
    }
    return static_cast<Face*>(face);
}

std::string narrow(const char16* text) {
    std::string out;
    for (size_t i = 0; i < 128 && text[i] != 0; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

}  // namespace

Vst3Instance::Vst3Instance(const Vst3Module& module) {
    PClassInfo info{};
    if (module.factory()->getClassInfo(0, &info) != kResultOk) throw LoadError("the factory describes no class");
    void* object = nullptr;
    if (module.factory()->createInstance(info.cid, reinterpret_cast<const char*>(IComponent::iid.bytes), &object) !=
            kResultOk ||
        object == nullptr) {
        throw LoadError("the factory makes no component");
    }
    component = static_cast<IComponent*>(object);
    if (component->initialize(&application) != kResultOk) {
        component->release();
        throw LoadError("the component refuses to initialise");
    }
    processor = faceOf<IAudioProcessor>(component);
    controller = faceOf<IEditController>(component);
    midiMapping = faceOf<IMidiMapping>(component);
    unitInfo = faceOf<IUnitInfo>(component);
    // The MIDI mapping and unit interfaces may be missing, the other two may not. A throw from the
    // constructor skips the destructor, so each reference is dropped by hand here.
    if (processor == nullptr || controller == nullptr) {
        if (processor != nullptr) processor->release();
        if (controller != nullptr) controller->release();
        if (midiMapping != nullptr) midiMapping->release();
        if (unitInfo != nullptr) unitInfo->release();
        component->terminate();
        component->release();
        throw LoadError("the component is no audio processor with a controller");
    }
    controller->setComponentHandler(&handler);
}

// Audio stops and the handler is withdrawn before terminate(), and the component's own reference
// goes last.
Vst3Instance::~Vst3Instance() {
    stop();
    controller->setComponentHandler(nullptr);
    component->terminate();
    if (midiMapping != nullptr) midiMapping->release();
    if (unitInfo != nullptr) unitInfo->release();
    controller->release();
    processor->release();
    component->release();
}

void Vst3Instance::start(double rate, int32_t maxBlock, int32_t processMode) {
    sampleRate = rate;
    // Two stereo outputs and no inputs, which gives the four channels used throughout.
    SpeakerArrangement stereo[2] = {kSpeakerStereo, kSpeakerStereo};
    processor->setBusArrangements(nullptr, 0, stereo, 2);
    ProcessSetup setup{processMode, kSample32, maxBlock, rate};
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);
    active_ = true;
    outputs.assign(4, std::vector<float>(static_cast<size_t>(maxBlock), 0.0f));
}

// Undoes start() in reverse order; when not active it does nothing, so the destructor can call it
// regardless.
void Vst3Instance::stop() {
    if (!active_) return;
    processor->setProcessing(0);
    component->setActive(0);
    active_ = false;
}

void Vst3Instance::setTransport(bool playing, double tempo, double ppqPosition, int64_t samplePosition) {
    sendsContext = true;
    context = ProcessContext{};
    context.state = (playing ? kPlaying : 0) | kTempoValid | kProjectTimeMusicValid | kTimeSigValid;
    // Comes from start(), so a transport set before that carries the default 44100.
    context.sampleRate = sampleRate;
    context.tempo = tempo;
    context.projectTimeMusic = ppqPosition;
    context.projectTimeSamples = samplePosition;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
}

tresult Vst3Instance::processBlock(int32_t numFrames) {
    for (auto& channel : outputs) {
        if (channel.size() < static_cast<size_t>(numFrames)) channel.resize(static_cast<size_t>(numFrames));
        // A sample the plug-in does not write stays at 1.0 and cannot pass for silence.
        std::fill(channel.begin(), channel.begin() + numFrames, 1.0f);
    }
    float* channels[4];
    for (size_t c = 0; c < 4; ++c) channels[c] = outputs[c].data();
    return processInto(channels, numFrames);
}

tresult Vst3Instance::processInto(float* const* channels, int32_t numFrames) {
    // Copied because the bus record wants a writable array of pointers. Bus 0 gets entries 0 and
    // 1, bus 1 gets entries 2 and 3.
    pointers_.assign(channels, channels + 4);
    AudioBusBuffers buses[2] = {};
    for (int b = 0; b < 2; ++b) {
        buses[b].numChannels = 2;
        buses[b].channelBuffers32 = pointers_.data() + 2 * b;
    }
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numFrames;
    data.numOutputs = 2;
    data.outputs = buses;
    data.inputParameterChanges = &changes;
    // Emptied before the call, so that afterwards it holds this block's reports alone.
    outputChanges.clear();
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &events;
    data.processContext = sendsContext ? &context : nullptr;
    // Flags the plug-in leaves alone are told apart from any it writes.
    for (AudioBusBuffers& bus : buses) bus.silenceFlags = kFlagsLeftAlone;
    const tresult result = processor->process(data);
    for (int b = 0; b < 2; ++b) silenceFlags[b] = buses[b].silenceFlags;
    // Cleared whatever the answer, so a refused block's input is not sent again with the next.
    changes.clear();
    events.clear();
    return result;
}

Channels Vst3Instance::render(int64_t totalFrames, int32_t blockSize, const BlockHook& beforeBlock) {
    Channels whole(4);
    for (auto& channel : whole) channel.reserve(static_cast<size_t>(totalFrames));
    for (int64_t first = 0; first < totalFrames; first += blockSize) {
        // The last block may be short: 1000 frames in blocks of 256 end with one of 232. blockSize
        // must be above 0, or the loop never advances.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, totalFrames - first));
        if (beforeBlock) beforeBlock(first, frames);
        processBlock(frames);
        for (size_t c = 0; c < 4; ++c) whole[c].insert(whole[c].end(), outputs[c].begin(), outputs[c].begin() + frames);
    }
    return whole;
}

void Vst3Instance::setParameter(ParamID id, double value) {
    // The controller takes the value at once; the processor gets it as a queued point with its
    // next block.
    controller->setParamNormalized(id, value);
    changes.add(id, 0, value);
}

std::vector<uint8_t> Vst3Instance::getState() {
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return {};
    return stream.bytes;
}

tresult Vst3Instance::setState(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    const tresult result = component->setState(&stream);
    if (result != kResultOk) return result;
    // Reading may have moved the first stream's position, so the controller gets a fresh stream
    // that starts at 0.
    MemoryStream again(bytes);
    return controller->setComponentState(&again);
}

int32_t Vst3Instance::parameterIndex(const std::string& title) {
    const int32_t count = controller->getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        ParameterInfo info{};
        // The answer is a position in the controller's list, not a ParamID. Units outside ASCII
        // compare as '?'.
        if (controller->getParameterInfo(i, info) == kResultOk && narrow(info.title) == title) return i;
    }
    return -1;
}

}  // namespace host::vst3

// The instance's identity, reference count, buses, activation and state.

#include "vst3/Component.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "editor/EditorLoader.h"
#include "vst3/EditorView.h"
#include "vst3/FactorySounds.h"
#include "vst3/HostPointer.h"
#include "vst3/Utf16.h"

namespace mpc::vst3 {

namespace {

// A state beyond this is not one of ours.
constexpr int64_t kMaxStateBytes = 16 * 1024 * 1024;
constexpr int32_t kStateReadBytes = 4096;

// The one event input, for notes on all 16 channels.
constexpr int32_t kNoteChannels = 16;

}  // namespace

static_assert(std::atomic<double>::is_always_lock_free, "the controller's values are read and written whole");

namespace {

Plugin& madePlugin(const std::unique_ptr<Plugin>& plugin) {
    if (!plugin) throw std::runtime_error("no plug-in");
    return *plugin;
}

}  // namespace

// The factory sounds become the plug-in's programs here, so that selecting
// one loads it as the framework loads a program.
Component::Component() : plugin(createPlugin()), loop(madePlugin(plugin)) {
    if (plugin->numOutputs > kMaxChannels) throw std::runtime_error("more outputs than the component holds");
    allChannels = plugin->numOutputs >= 32 ? ~uint32_t{0} : (uint32_t{1} << plugin->numOutputs) - 1;
    for (const AudioBus& bus : plugin->outputBuses) {
        if (numOutputBuses == kMaxChannels || bus.firstChannel + bus.channels > kMaxChannels) {
            throw std::runtime_error("a bus beyond the outputs the component holds");
        }
        outputLayout[numOutputBuses] = OutputBus{bus.firstChannel, bus.channels, plugin->busChannels(numOutputBuses)};
        ++numOutputBuses;
    }
    for (uint32_t silent = 0; silent <= kChannelBits; ++silent) {
        for (int32_t b = 0; b < numOutputBuses; ++b) {
            busSilence[silent][b] = (silent & outputLayout[b].bits) >> outputLayout[b].firstChannel;
        }
    }
    if (plugin->programs.empty()) plugin->programs = factorySounds(*plugin);
    shown.reset(new std::atomic<double>[static_cast<size_t>(plugin->numParameters())]);
    for (int32_t i = 0; i < plugin->numParameters(); ++i) shown[i].store(plugin->getParameterNormalized(i));
    loop.reserveSpare(kSpareFrames);
}

Component::~Component() {
    if (handler != nullptr) handler->release();
}

tresult Component::queryInterface(const char* iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* face = nullptr;
    if (FUnknown::iid.matches(iid) || IPluginBase::iid.matches(iid) || IComponent::iid.matches(iid)) {
        face = static_cast<IComponent*>(this);
    } else if (IAudioProcessor::iid.matches(iid)) {
        face = static_cast<IAudioProcessor*>(this);
    } else if (IEditController::iid.matches(iid)) {
        face = static_cast<IEditController*>(this);
    } else if (IUnitInfo::iid.matches(iid)) {
        face = static_cast<IUnitInfo*>(this);
    } else if (IProcessContextRequirements::iid.matches(iid)) {
        face = static_cast<IProcessContextRequirements*>(this);
    } else if (IMidiMapping::iid.matches(iid)) {
        face = static_cast<IMidiMapping*>(this);
    }
    std::memcpy(object, &face, sizeof face);
    if (face == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t Component::addRef() {
    return references.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t Component::release() {
    const uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// One object serves as component and controller, so a host that initialises
// both finds the second call already done.
tresult Component::initialize(FUnknown*) {
    initialized.store(true);
    return kResultOk;
}

tresult Component::terminate() {
    active.store(false);
    initialized.store(false);
    setComponentHandler(nullptr);
    return kResultOk;
}

// There is no separate controller class: the object is its own controller.
tresult Component::getControllerClassId(char* classId) {
    if (classId == nullptr) return kInvalidArgument;
    return kNotImplemented;
}

tresult Component::setIoMode(IoMode mode) {
    return mode >= 0 && mode <= 2 ? kResultOk : kInvalidArgument;
}

// The plug-in's output buses, and the event input.
int32_t Component::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio && dir == kOutput) return static_cast<int32_t>(plugin->outputBuses.size());
    return type == kEvent && dir == kInput ? 1 : 0;
}

tresult Component::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) {
    if (index < 0 || index >= getBusCount(type, dir) || isNullReference(&bus)) return kInvalidArgument;
    BusInfo info{};
    info.mediaType = type;
    info.direction = dir;
    if (type == kAudio) {
        const AudioBus& output = plugin->outputBuses[static_cast<size_t>(index)];
        info.channelCount = output.channels;
        toUtf16(output.name, info.name, 128);
        info.busType = output.main ? kMain : kAux;
    } else {
        info.channelCount = kNoteChannels;
        toUtf16("Notes", info.name, 128);
        info.busType = kMain;
    }
    info.flags = kDefaultActive;
    std::memcpy(&bus, &info, sizeof info);
    return kResultOk;
}

tresult Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

// Every bus is rendered whether the host activates it or not: the processor
// writes only the channels the host hands over.
tresult Component::activateBus(MediaType type, BusDirection dir, int32_t index, TBool) {
    return index < 0 || index >= getBusCount(type, dir) ? kInvalidArgument : kResultOk;
}

// Host thread, processing off: as mains on in VST 2.4.
tresult Component::setActive(TBool state) {
    if (!initialized.load()) return kNotInitialized;
    try {
        if (state != 0) {
            plugin->activate();
            loop.transport().reset();
            forgetFigures();
        } else {
            plugin->deactivate();
        }
    } catch (...) {
        return kInternalError;
    }
    active.store(state != 0);
    return kResultOk;
}

// The same chunk as the VST 2.4 module's, written in as many pieces as the
// stream takes.
tresult Component::getProcessorState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    try {
        const std::vector<uint8_t>& chunk = plugin->getChunk();
        size_t done = 0;
        while (done < chunk.size()) {
            const size_t left = chunk.size() - done;
            const int32_t piece =
                static_cast<int32_t>(left < static_cast<size_t>(kStateReadBytes) ? left : kStateReadBytes);
            int32_t written = 0;
            const tresult result = state->write(const_cast<uint8_t*>(chunk.data() + done), piece, &written);
            if (result != kResultOk || written <= 0 || written > piece) return kResultFalse;
            done += static_cast<size_t>(written);
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// Reads the stream to its end (or the bound) before anything is applied, so
// that damaged data is refused whole.
tresult Component::readStream(IBStream* state, std::vector<uint8_t>& bytes) {
    if (state == nullptr) return kInvalidArgument;
    uint8_t piece[kStateReadBytes];
    for (;;) {
        int32_t got = 0;
        const tresult result = state->read(piece, kStateReadBytes, &got);
        if (got < 0 || got > kStateReadBytes) return kResultFalse;
        if (static_cast<int64_t>(bytes.size()) + got > kMaxStateBytes) return kResultFalse;
        bytes.insert(bytes.end(), piece, piece + got);
        if (result != kResultOk || got == 0) break;
    }
    return kResultOk;
}

bool Component::showState(const std::vector<uint8_t>& bytes) {
    std::vector<float> values(static_cast<size_t>(plugin->numParameters()));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(shown[i].load());
    if (!plugin->chunkValues(bytes.data(), static_cast<intptr_t>(bytes.size()), values)) return false;
    for (size_t i = 0; i < values.size(); ++i) shown[i].store(values[i]);
    shownChanges.fetch_add(1, std::memory_order_release);
    return true;
}

// The processor's values; one object is also the controller, so its view
// follows the same bytes at once.
tresult Component::setProcessorState(IBStream* state) {
    try {
        std::vector<uint8_t> bytes;
        const tresult read = readStream(state, bytes);
        if (read != kResultOk) return read;
        if (plugin->setChunk(bytes.data(), static_cast<intptr_t>(bytes.size())) == 0) return kResultFalse;
        showState(bytes);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The controller's view of the component's state; the processor's cells are
// left to the component's own setState.
tresult Component::setComponentState(IBStream* state) {
    try {
        std::vector<uint8_t> bytes;
        const tresult read = readStream(state, bytes);
        if (read != kResultOk) return read;
        return showState(bytes) ? kResultOk : kResultFalse;
    } catch (...) {
        return kInternalError;
    }
}

// The controller keeps nothing that the component's state does not hold.
tresult Component::setControllerState(IBStream* state) {
    return state == nullptr ? kInvalidArgument : kResultOk;
}

tresult Component::getControllerState(IBStream* state) {
    return state == nullptr ? kInvalidArgument : kResultOk;
}

tresult Component::setComponentHandler(IComponentHandler* newHandler) {
    try {
        const std::lock_guard<std::mutex> hold(handlerLock);
        if (newHandler == handler) return kResultOk;
        if (newHandler != nullptr) newHandler->addRef();
        if (handler != nullptr) handler->release();
        handler = newHandler;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// Only where the editor module is found beside this one.
IPlugView* Component::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, kEditorViewName) != 0) return nullptr;
    const TundrixEditorApi* api = tundrix::editor::editorApi();
    if (api == nullptr) return nullptr;
    try {
        return new EditorView(*this, *api);
    } catch (...) {
        return nullptr;
    }
}

IComponentHandler* Component::viewHandler() {
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (handler != nullptr) handler->addRef();
    return handler;
}

// What the position follower reads of the host's record.
uint32_t Component::getProcessContextRequirements() {
    return kNeedTransportState | kNeedTempo | kNeedProjectTimeMusic | kNeedTimeSignature;
}

tresult Component::getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                               ParamID& id) {
    if (isNullReference(&id)) return kInvalidArgument;
    if (busIndex != 0 || channel < 0 || channel > 15) return kResultFalse;
    if (midiControllerNumber != 120 && midiControllerNumber != 123) return kResultFalse;
    const ParamID silence = kSilenceParamId;
    std::memcpy(&id, &silence, sizeof silence);
    return kResultTrue;
}

}  // namespace mpc::vst3

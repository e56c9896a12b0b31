#pragma once
// mpc::Plugin: the base class of a plug-in built on this framework.
//
// A concrete plug-in assigns its identity fields and declares its parameters
// (and programs) in its constructor, then implements process, and normally
// prepare and reset. Everything else here is driven by the host adapter.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AudioBus.h"
#include "core/CellChanges.h"
#include "core/MpeSettings.h"
#include "core/Parameter.h"
#include "core/PerThreadBuffer.h"
#include "core/ProcessContext.h"
#include "core/Program.h"

namespace mpc {

// The most MIDI messages one block carries in either direction.
constexpr int32_t kMaxMidiMessages = 1024;
// The longest block a host may announce; adapters refuse more before they
// make room for it.
constexpr int32_t kMaxBlockFrames = 1 << 16;

// A parameter's value cell: one 32-bit float, read and written whole.
using ParameterCell = std::atomic<float>;
static_assert(ParameterCell::is_always_lock_free, "parameter cells must be lock-free");

// Tells the host that the plug-in changed one of its parameters itself; the
// context is the adapter's, handed back as it was given.
using HostNotice = void (*)(void* context, int32_t index, float normalized);

class Plugin {
public:
    Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Slots 0 and 1.
    virtual ~Plugin();

    // Slot 2. Called on a host thread from activate, or on the audio thread by
    // the first block after a sample-rate or block-size change.
    virtual void prepare(double sampleRate, int32_t maxBlockLength);

    // Slot 3. Called from activate (host thread, processing off) or on the audio
    // thread before a block when a reset was requested.
    virtual void reset();

    // Slot 4. Audio thread: must not allocate, lock, throw or call the host.
    virtual void process(const ProcessContext& context) = 0;

    // Slot 5. Called on the thread of whoever changed the value.
    virtual void parameterChanged(int32_t index, float plainValue);

    // Slots 6 and 7. Host thread, while saving or restoring the state chunk.
    virtual void saveExtraState(std::vector<uint8_t>& out);
    virtual void loadExtraState(const uint8_t* data, uint32_t size);

    // Slot 8. Host thread; return true to replace the default display text.
    virtual bool formatParameterValue(int32_t index, std::string& text, float plainValue);

    // Parameters (host threads and construction).
    int32_t addParameter(const Parameter& parameter);
    static Parameter makeChoiceParameter(const char* id, const char* name, std::vector<std::string>& choices,
                                         int32_t defaultIndex);
    void setParameterNormalized(int32_t index, float value);
    void setParameterPlain(int32_t index, float plainValue);
    float getParameterNormalized(int32_t index) const;
    float getParameterPlain(int32_t index) const;
    std::string parameterText(int32_t index);
    // The text shown for a plain value the caller names rather than the cell's.
    std::string parameterText(int32_t index, float plainValue);
    int32_t numParameters() const { return static_cast<int32_t>(params.size()); }

    // Output buses (construction): each takes the next channels.
    void addOutputBus(const char* busName, int32_t channels, bool main);

    // Programs (host thread).
    void setProgram(int32_t program);
    // The name the host sees for the current program and for program k;
    // null when there is no such program.
    const char* currentProgramName() const;
    const char* programNameAt(int32_t k) const;
    uint32_t keepMask() const;
    bool isProtected(int32_t index, uint32_t mask) const;

    // State chunk (host threads, several at once). The chunk handed to a
    // thread stays valid and unchanged until that thread's next request.
    const std::vector<uint8_t>& getChunk();
    int32_t setChunk(const void* data, intptr_t byteCount);
    // The normalised values setChunk would leave in the cells, computed from
    // values (one per parameter) instead of the cells and written there; the
    // cells stay as they are. False, values untouched, where setChunk refuses.
    bool chunkValues(const void* data, intptr_t byteCount, std::vector<float>& values) const;

    // Vendor-specific requests of the mpc host family (host threads); a
    // descriptor is kept per thread as the chunk is.
    intptr_t sdkToolsRequest(intptr_t request, void* data);
    intptr_t mpeSettingsRequest(intptr_t request, void* data);
    MpeSettings readMpeSettings() const;
    void writeMpeSettings(const MpeSettings& settings);
    void setParameterPlainAndNotify(int32_t index, float plainValue);

    // Lifecycle, from a host thread with processing off. A new rate or
    // largest block is prepared for before the next block; activate prepares
    // where needed and resets; deactivate releases nothing, so that the next
    // activation only resets. startBlock is the audio thread's preparation at
    // the top of every block.
    void setSampleRate(double rate);
    void setMaxBlockSize(int32_t frames);
    void activate();
    void deactivate() {}
    void startBlock(int32_t numFrames) {
        // The request is only looked at here, and taken (a full barrier) in
        // the rare block that finds one.
        if (!prepared || resetPending.load(std::memory_order_relaxed)) catchUp(numFrames);
        if (numFrames > largestBlock) largestBlock = numFrames;
    }
    void requestReset() { resetPending.store(true, std::memory_order_release); }
    double sampleRate() const { return rate; }
    // The largest block announced by the host or seen in a block.
    int32_t maxBlockSize() const { return largestBlock; }
    bool isPrepared() const { return prepared; }
    bool resetRequested() const { return resetPending.load(std::memory_order_acquire); }

    // What the plug-in offers an editor beyond its parameters, opaque to the
    // framework and the adapters, which only hand it on; null when nothing.
    void* editorData = nullptr;
    // Set by an adapter whose host hears of such changes.
    HostNotice notifyHost = nullptr;
    void* noticeContext = nullptr;
    const char* name = "";
    const char* vendor = "";
    const char* description = "";  // what the plug-in is, in a sentence or two
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isInstrument = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    // Set by a plug-in whose process writes every sample of every output it
    // declares: the block runner then leaves the outputs uncleared.
    bool writesEveryOutput = false;
    bool receivesMidi = false;
    bool sendsMidi = false;
    int32_t latency = 0;
    int32_t tailSize = 0;
    // How long the plug-in may sound after its last input, in seconds; for
    // formats that ask for a tail at the present rate.
    double tailSeconds = 0.0;
    std::vector<AudioBus> outputBuses;  // empty: the outputs are pairs without names
    std::vector<Parameter> params;
    std::vector<std::unique_ptr<ParameterCell>> paramValues;
    std::vector<Program> programs;
    int32_t keepParam1 = -1;
    int32_t mpeEnabledParam = -1;
    int32_t mpeZoneParam = -1;
    int32_t mpeMemberChannelsParam = -1;
    int32_t mpePitchBendRangeParam = -1;
    int32_t keepParam2 = -1;
    int32_t reservedRoles[13] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<uint8_t> keepGroups;
    int32_t currentProgram = 0;
    // Counts the writes to the parameter cells, each counted after its
    // store: a reader that sees the count unchanged since it last read the
    // cells may keep what it formed from them.
    uint32_t cellWriteCount() const { return cellChanges.writeCount(); }
    // Audio thread: the cell writes between beginChanges and endChanges
    // belong together (the changes at one point of a block, or a host's
    // automation between two blocks), and a save holds all of them or none.
    // Neither call waits; each is harmless when repeated.
    void beginChanges() { cellChanges.open(); }
    void endChanges() { cellChanges.close(); }
    // Host threads: every cell's normalised value as the cells stood at one
    // instant, one value per parameter.
    void readValuesAtOneInstant(float* values) const;
    // The blocks whose process failed, silenced and their MIDI dropped (any thread).
    uint32_t failedBlocks() const { return failures.load(std::memory_order_relaxed); }
    void countFailedBlock() { failures.fetch_add(1, std::memory_order_relaxed); }
    // Serialises the chunk and 'MPcs' requests of host threads; the audio
    // thread never takes it.
    std::mutex hostLock;
    PerThreadBuffer<std::vector<uint8_t>> chunkBuffer;
    PerThreadBuffer<std::string> descriptorJson;
    // Audio thread only: what process sends out, in the order sent; the
    // block runner hands it to the adapter after process.
    MidiMessage midiOut[kMaxMidiMessages] = {};
    int32_t numMidiOut = 0;
    // Audio thread: the output channels (bit k for channel k, the first 32)
    // that hold only zeros, of either sign, once process has written its
    // block. A host may skip a buffer it is told is silent, so a bit is set
    // only where every sample is zero; runBlock clears the bits before
    // process, so a plug-in that says nothing claims nothing, and gathers
    // them into silentThroughCall after.
    uint32_t silentChannels = 0;
    // The channels silent in every block since an adapter last set this to
    // all ones, as it does before a host call that may run in several blocks.
    uint32_t silentThroughCall = 0;
    // The channels of output bus `bus`, as bits of silentChannels.
    uint32_t busChannels(int32_t bus) const {
        const AudioBus& b = outputBuses[static_cast<size_t>(bus)];
        if (b.firstChannel >= 32) return 0;
        return static_cast<uint32_t>(((uint64_t{1} << b.channels) - 1) << b.firstChannel);
    }
    // Audio thread, inside process: every channel of output bus `bus` holds only zeros.
    void reportSilentBus(int32_t bus) { silentChannels |= busChannels(bus); }

protected:
    // Set by requestReset, taken by the next block.
    std::atomic<bool> resetPending{false};

private:
    void storeNormalized(int32_t index, float normalized);
    // startBlock's preparation and reset, where one is due.
    void catchUp(int32_t numFrames);

    // Unsynchronised: host threads write these (the rate, the largest block,
    // activation) and the audio thread reads them and grows the largest
    // block, relying on hosts to change them only while processing is off.
    double rate = 44100.0;
    int32_t largestBlock = 128;
    bool prepared = false;
    CellChanges cellChanges;
    std::atomic<uint32_t> failures{0};
    // The values a chunk is built from, under the host lock.
    std::vector<float> savedValues;
};

// Keeps a group of the audio thread's cell writes open for its scope.
class ChangeGroup {
public:
    explicit ChangeGroup(Plugin& plugin) : plugin(plugin) { plugin.beginChanges(); }
    ~ChangeGroup() { plugin.endChanges(); }
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;

private:
    Plugin& plugin;
};

// Made by the concrete plug-in of this library; the entry point calls it.
Plugin* createPlugin();

}  // namespace mpc

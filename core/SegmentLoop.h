#pragma once
// One host call rendered in blocks between the frames where something
// changes: a parameter value or a transport position holds from its own
// frame, so what comes before it is rendered first. MIDI and silence requests
// join the block that is being gathered. Adapters whose hosts place changes
// inside a call (LV2's atoms, VST 3's parameter queues, CLAP's event list)
// feed them here in order and leave the blocks to the loop, which runs each
// through runBlock and keeps the host's transport between them.
//
// The values fed for one frame reach the cells as one change, which a save
// holds whole or not at all. Changes fed out of order are not reordered: a change before the frames
// already rendered applies at once, MIDI outside the block plays at its
// edges. The floating-point mode is the caller's; each block sets its own.

#include <cstdint>
#include <vector>

#include "core/BlockRunner.h"
#include "core/HostTransport.h"
#include "core/Plugin.h"
#include "core/ProcessContext.h"

namespace mpc {

// One change of a host call, for adapters that gather and sort them first.
struct TimedChange {
    enum Kind : uint8_t { kParameter, kPlainParameter, kProgram, kSilence, kMidi };
    int32_t frame;
    Kind kind;
    int32_t index;  // the parameter, or the program
    float value;    // normalized (kParameter) or plain (kPlainParameter)
    MidiMessage midi;
};

// Orders changes by frame, keeping the order of those at one frame, in
// count log count steps whatever order they come in; scratch holds count.
void sortByFrame(TimedChange* changes, int32_t count, TimedChange* scratch);

class SegmentLoop final : private BlockHost {
public:
    // Host thread: room for the plug-in's channels.
    explicit SegmentLoop(Plugin& plugin);

    // Host thread: room in which channels the host leaves out are rendered,
    // at most this many frames at a time. Without it they stay null.
    void reserveSpare(int32_t frames);

    HostTransport& transport() { return hostTransport; }

    // Audio thread: one host call of numFrames (0 or more) over the host's
    // channels (inputs may be null, a channel may be null). feed(loop) calls
    // the feeding functions below, in the order the host placed its changes.
    // A call that fails silences every output of the call, drops its MIDI,
    // is counted by the plug-in and returns false.
    template <typename Feed>
    bool run(float* const* inputs, float* const* outputs, int32_t numFrames, Feed&& feed) noexcept {
        try {
            begin(inputs, outputs, numFrames);
            feed(*this);
            finish();
            return true;
        } catch (...) {
            plugin.endChanges();
            failBlock(plugin, inputs, outputs, numFrames, numMidi);
            return false;
        }
    }

    // Audio thread: a call in which the host placed nothing but a position
    // at its first frame (none where position is null) and numMidi messages
    // (sorted in place), as most calls are, over outputs that hold a pointer
    // for each channel (which may be null): what run feeding only those does,
    // in one step where the call is one block on the host's own channels.
    // Inline, so that an adapter's common call is a single block call.
    bool runWhole(float* const* inputs, float** outputs, int32_t numFrames, const HostPosition* position,
                  MidiMessage* midi = nullptr, int32_t numMidi = 0) noexcept {
        if (numFrames <= 0 || (mayRenderSpare && !oneBlock(outputs)))
            return runFed(inputs, outputs, numFrames, position, midi, numMidi);
        try {
            if (position != nullptr) hostTransport.apply(*position, plugin.sampleRate());
            plugin.endChanges();
            runBlock(plugin, Block{nullptr, outputs, numFrames, midi, numMidi, 0}, *this);
            hostTransport.advance(numFrames);
            return true;
        } catch (...) {
            plugin.endChanges();
            failBlock(plugin, inputs, outputs, numFrames, numMidi);
            return false;
        }
    }

    // Feeding, inside run only.
    void parameter(int32_t frame, int32_t index, float normalized);
    void plainParameter(int32_t frame, int32_t index, float plainValue);
    // The plug-in's program, loaded as setProgram loads it, its reset before
    // the block from frame on.
    void program(int32_t frame, int32_t program);
    void position(int32_t frame, const HostPosition& position);
    void midi(const MidiMessage& message);
    // All sound off (controller 120), as a host's loop restart asks for.
    void silence(int32_t frame);
    void play(const TimedChange* changes, int32_t count);

private:
    // Whether run renders a call with frames as one block over the host's
    // own channels: no inputs, and no channel left out that the spare room
    // would stand in for. Asked only where mayRenderSpare.
    bool oneBlock(float* const* outputs) const;
    // runWhole's call where it is not one block, fed through run.
    bool runFed(float* const* inputs, float* const* outputs, int32_t numFrames, const HostPosition* position,
                const MidiMessage* midi, int32_t numMidi) noexcept;
    void begin(float* const* inputs, float* const* outputs, int32_t numFrames);
    void finish();
    // Renders up to frame, in blocks of at most the spare room where a channel is missing.
    void renderTo(int32_t frame);
    // Renders the blocks before the one that holds frame.
    void renderBefore(int32_t frame);
    void renderBlock(int32_t end);
    void placeChannels();
    void fillTransport(ProcessContext& context) override;

    Plugin& plugin;
    const int32_t numInputs;
    const int32_t numOutputs;
    HostTransport hostTransport;
    std::vector<float> spare;
    int32_t spareFrames = 0;
    // Whether a call with frames may be other than one block on the host's
    // channels: there are inputs, or spare room for channels left out.
    bool mayRenderSpare = numInputs > 0;
    std::vector<float*> segmentInputs;
    std::vector<float*> segmentOutputs;
    // The call being rendered.
    float* const* hostInputs = nullptr;
    float* const* hostOutputs = nullptr;
    int32_t callFrames = 0;
    int32_t start = 0;
    int32_t longest = 0;  // the most frames one block may have
    MidiMessage pending[kMaxMidiMessages] = {};
    int32_t numMidi = 0;
};

}  // namespace mpc

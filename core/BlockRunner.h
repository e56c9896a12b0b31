#pragma once
// The steps of one block that every host adapter shares. An adapter
// translates its host's records into a Block (channel pointers and MIDI in
// the framework's terms) and supplies the transport and, if it has one, the
// way MIDI goes back to its host; runBlock does the rest in one fixed order:
// flush-to-zero on, startBlock, the MIDI clamped into the block and sorted,
// the transport, the context's common fields, the outputs cleared (unless
// the plug-in writes every sample of them itself), the MIDI-out count and the
// silent channels reset, process, the silent channels gathered into the
// call's, the MIDI out (if any) handed back.
//
// Audio thread only. Nothing here allocates, locks or calls the host itself.

#include <cstdint>

#include "core/Plugin.h"
#include "core/ProcessContext.h"

namespace mpc {

// One block as an adapter hands it over. A host that splits its own call
// into several blocks (at transport or parameter changes) passes the offset
// of each part, so that the MIDI of the whole call can keep its frames.
struct Block {
    float** inputs;     // null, or one pointer per declared input
    float** outputs;    // one pointer per declared output; a pointer may be null
    int32_t numFrames;  // at least 1
    MidiMessage* midi;  // clamped into the block and sorted in place
    int32_t numMidi;
    int32_t firstFrame;  // where the block starts in the frames the MIDI counts in
};

// The adapter's side of a block.
class BlockHost {
public:
    // Fills the context's transport fields, which are still zero (false);
    // the block's own fields are already set. Runs after startBlock and the
    // MIDI step, before the outputs are cleared.
    virtual void fillTransport(ProcessContext& context) = 0;

    // The MIDI that process wrote, still inside the block's floating-point
    // mode; the plug-in's count is reset afterwards. Not called for a block
    // that wrote none. A host format without MIDI output keeps the default,
    // which drops it.
    virtual void sendMidi(const MidiMessage* messages, int32_t count);

protected:
    ~BlockHost() = default;
};

// One block through the plug-in. An exception from process leaves the
// floating-point mode restored and reaches the caller.
void runBlock(Plugin& plugin, const Block& block, BlockHost& host);

// What every adapter does with a call that failed: the host hears silence
// on every output for the whole call, the call's MIDI (numMidi of the
// adapter's, and the plug-in's out) is not replayed later, and the plug-in
// counts it.
void failBlock(Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames, int32_t& numMidi);

// Zeroes the first numFrames samples of each output that is not also one of
// the inputs: a host that processes in place keeps its input.
void clearOutputs(const Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames);

}  // namespace mpc

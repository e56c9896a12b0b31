// A host call in blocks between its changes.

#include "core/SegmentLoop.h"

#include <cstddef>
#include <limits>

namespace mpc {

namespace {

constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kAllSoundOff = 120;

// At one frame a value holds before the MIDI there plays.
int32_t rankOf(const TimedChange& change) {
    return change.kind == TimedChange::kParameter || change.kind == TimedChange::kPlainParameter ||
                   change.kind == TimedChange::kProgram
               ? 0
               : 1;
}

// A strict order: two changes with the same frame and rank are not before each other in either
// direction, so sortByFrame leaves them as they came. The rank matters because a value fed after
// MIDI at its own frame would first render what is pending and play that MIDI in the block before
// the value.
bool before(const TimedChange& a, const TimedChange& b) {
    return a.frame < b.frame || (a.frame == b.frame && rankOf(a) < rankOf(b));
}

}  // namespace

// Merges runs of doubling width from one array into the other; of two
// changes that neither comes before, the left one's run goes first.
void sortByFrame(TimedChange* changes, int32_t count, TimedChange* scratch) {
    TimedChange* from = changes;
    TimedChange* to = scratch;
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t low = 0; low < count; low += 2 * width) {
            const int32_t middle = count - low > width ? low + width : count;
            const int32_t high = count - middle > width ? middle + width : count;
            int32_t left = low;
            int32_t right = middle;
            for (int32_t out = low; out < high; ++out) {
                const bool takeRight = right < high && (left >= middle || before(from[right], from[left]));
                to[out] = takeRight ? from[right++] : from[left++];
            }
        }
        TimedChange* const swap = from;
        from = to;
        to = swap;
    }
    // Each pass swaps the arrays, so an odd number of passes leaves the result in scratch: a count
    // of 5 takes widths 1, 2 and 4 and is copied back here.
    if (from != changes) {
        for (int32_t i = 0; i < count; ++i) changes[i] = from[i];
    }
}

SegmentLoop::SegmentLoop(Plugin& plugin)
    : plugin(plugin),
      numInputs(plugin.numInputs > 0 ? plugin.numInputs : 0),
      numOutputs(plugin.numOutputs > 0 ? plugin.numOutputs : 0),
      segmentInputs(static_cast<size_t>(numInputs), nullptr),
      segmentOutputs(static_cast<size_t>(numOutputs), nullptr) {}

void SegmentLoop::reserveSpare(int32_t frames) {
    if (frames <= spareFrames) return;
    spare.assign(segmentOutputs.size() * static_cast<size_t>(frames), 0.0f);
    spareFrames = frames;
    mayRenderSpare = true;
}

void SegmentLoop::begin(float* const* inputs, float* const* outputs, int32_t numFrames) {
    hostInputs = inputs;
    hostOutputs = outputs;
    callFrames = numFrames;
    start = 0;
    numMidi = 0;
    // A block renders a missing channel into the spare room, so no block is longer than that room.
    longest = std::numeric_limits<int32_t>::max();
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* channel = outputs == nullptr ? nullptr : outputs[c];
        // One missing channel limits every block of the call: with 256 spare frames and output 1
        // null, that output points 256 floats into spare and longest is 256. Without spare room
        // the pointer stays null and longest stays unlimited.
        if (channel == nullptr && spareFrames > 0) {
            channel = spare.data() + static_cast<size_t>(c) * static_cast<size_t>(spareFrames);
            longest = spareFrames;
        }
        segmentOutputs[static_cast<size_t>(c)] = channel;
    }
    for (int32_t c = 0; c < numInputs; ++c)
        segmentInputs[static_cast<size_t>(c)] = inputs == nullptr ? nullptr : inputs[c];
}

bool SegmentLoop::oneBlock(float* const* outputs) const {
    // runWhole hands its block null inputs, so a plug-in with inputs has to go through run.
    if (numInputs > 0) return false;
    for (int32_t c = 0; c < numOutputs; ++c) {
        if (outputs[c] == nullptr) return false;
    }
    return true;
}

bool SegmentLoop::runFed(float* const* inputs, float* const* outputs, int32_t numFrames, const HostPosition* position,
                         const MidiMessage* midi, int32_t numMidi) noexcept {
    return run(inputs, outputs, numFrames, [position, midi, numMidi](SegmentLoop& loop) {
        // Fed before the MIDI, because a message may already make renderBefore render blocks, and
        // these need the position.
        if (position != nullptr) loop.position(0, *position);
        for (int32_t m = 0; m < numMidi; ++m) loop.midi(midi[m]);
    });
}

void SegmentLoop::finish() {
    if (callFrames > start) renderTo(callFrames);
    // After a final block this finds no fed values open; it closes those fed at callFrames or
    // later, or in a call of 0 frames, which no block follows.
    plugin.endChanges();
    numMidi = 0;
}

void SegmentLoop::renderTo(int32_t frame) {
    if (frame > callFrames) frame = callFrames;
    // A frame at or before start renders nothing, so a late change applies from the next block on.
    // With start 0, longest 256 and frame 600, the blocks end at 256, 512 and 600.
    if (frame <= start) return;
    while (frame - start > longest) renderBlock(start + longest);
    renderBlock(frame);
}

void SegmentLoop::renderBefore(int32_t frame) {
    // A message at or past the end is held to the last frame, so that one block stays unrendered
    // to carry it. In a call of 512 frames with longest 256, a message at 255 renders nothing,
    // while one at 256 renders the first block and waits for the second.
    if (frame >= callFrames) frame = callFrames - 1;
    if (frame < start) return;
    while (frame - start >= longest) renderBlock(start + longest);
}

// The channels as begin placed them hold for the call's first block; a
// later block starts as far into the host's channels, and the spare room is
// used from its start again.
void SegmentLoop::placeChannels() {
    for (int32_t c = 0; c < numInputs; ++c) {
        float* channel = hostInputs == nullptr ? nullptr : hostInputs[c];
        segmentInputs[static_cast<size_t>(c)] = channel == nullptr ? nullptr : channel + start;
    }
    for (int32_t c = 0; c < numOutputs; ++c) {
        float* channel = hostOutputs == nullptr ? nullptr : hostOutputs[c];
        if (channel != nullptr) {
            segmentOutputs[static_cast<size_t>(c)] = channel + start;
        } else {
            segmentOutputs[static_cast<size_t>(c)] =
                spareFrames > 0 ? spare.data() + static_cast<size_t>(c) * static_cast<size_t>(spareFrames) : nullptr;
        }
    }
}

// Out of line, so that the loops around it stay small.
[[gnu::noinline]] void SegmentLoop::renderBlock(int32_t end) {
    plugin.endChanges();
    if (start > 0) placeChannels();
    float** inputs = numInputs > 0 ? segmentInputs.data() : nullptr;
    const int32_t frames = end - start;
    runBlock(plugin, Block{inputs, segmentOutputs.data(), frames, pending, numMidi, start}, *this);
    // Cleared only after runBlock returns: if it throws, run's handler still passes the number of
    // waiting messages to failBlock. The transport also moves on only now, since fillTransport
    // reads it for the block just rendered.
    numMidi = 0;
    hostTransport.advance(frames);
    start = end;
}

void SegmentLoop::fillTransport(ProcessContext& context) {
    hostTransport.fill(context, plugin.sampleRate());
}

// The values up to the next block are one change of the cells.
void SegmentLoop::parameter(int32_t frame, int32_t index, float normalized) {
    renderTo(frame);
    // Every value calls beginChanges, but endChanges comes only with the next block or finish. A
    // second value at the same frame finds nothing to render and so joins the open group.
    plugin.beginChanges();
    plugin.setParameterNormalized(index, normalized);
}

void SegmentLoop::plainParameter(int32_t frame, int32_t index, float plainValue) {
    renderTo(frame);
    plugin.beginChanges();
    plugin.setParameterPlain(index, plainValue);
}

void SegmentLoop::program(int32_t frame, int32_t program) {
    renderTo(frame);
    plugin.setProgram(program);
}

void SegmentLoop::position(int32_t frame, const HostPosition& position) {
    if (frame > start) renderTo(frame);
    hostTransport.apply(position, plugin.sampleRate());
}

void SegmentLoop::midi(const MidiMessage& message) {
    renderBefore(message.frame);
    // pending has a fixed size: once kMaxMidiMessages wait for the same block, further ones are
    // dropped, silence requests included.
    if (numMidi < kMaxMidiMessages) pending[numMidi++] = message;
}

void SegmentLoop::silence(int32_t frame) {
    midi(MidiMessage{frame, kControlChange, kAllSoundOff, 0, 3});
}

void SegmentLoop::play(const TimedChange* changes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const TimedChange& change = changes[i];
        switch (change.kind) {
            case TimedChange::kParameter:
                parameter(change.frame, change.index, change.value);
                break;
            case TimedChange::kPlainParameter:
                plainParameter(change.frame, change.index, change.value);
                break;
            case TimedChange::kProgram:
                program(change.frame, change.index);
                break;
            case TimedChange::kSilence:
                silence(change.frame);
                break;
            case TimedChange::kMidi:
                // A MIDI change is placed by the frame inside its message, while sortByFrame
                // orders by change.frame, so an adapter has to set both alike.
                midi(change.midi);
                break;
        }
    }
}

}  // namespace mpc

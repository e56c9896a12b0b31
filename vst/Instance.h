#pragma once
// One VST 2.4 instance: the plug-in object, its link to the host, and the
// MIDI records of both directions. The effect record's object field points
// here, so every callback reaches the instance first.
//
// Threads: the MIDI buffers belong to the audio thread, as effProcessEvents
// comes on it just before the block; effMainsChanged empties them with
// processing off.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "core/BlockRunner.h"
#include "core/Plugin.h"
#include "core/PositionFollower.h"
#include "vst/HostCalls.h"
#include "vst/TimeAnswer.h"
#include "vst/abi/EventRecords.h"

namespace mpc::vst {

// The plug-in's event list as handed to the host: a header and room for
// kMaxMidiMessages pointers in all.
struct OutEventList {
    VstEvents header;
    VstEvent* more[kMaxMidiMessages];
};

class Instance final : private BlockHost {
public:
    explicit Instance(std::unique_ptr<Plugin> plugin);

    Plugin& plugin() { return *object; }

    // Gives the instance its record and its host, and the plug-in the way
    // to notify that host.
    void link(EffectRecord* record, HostCallback callback);

    // The host's processReplacing: one block, then the MIDI out to the host.
    void processBlock(float** inputs, float** outputs, int32_t numFrames);
    // The same for a block its caller built of the channels and the
    // instance's MIDI in (the record's callback, which reads the channels
    // back from it for a block that fails).
    void runHostBlock(const Block& block);
    // effProcessEvents: the MIDI events of the list, up to kMaxMidiMessages.
    void handleEvents(const VstEvents* events);
    // MIDI that arrived while processing was off.
    void dropMidi();
    // The record's setParameter. On the audio thread a host's automation
    // sets its values between two blocks: all it sets before the next block
    // is one change, which a save holds whole or not at all.
    void setParameter(int32_t index, float value);
    // Processing is off: no automation is under way.
    void endAutomation() { object->endChanges(); }
    // Processing switched on: the host's transport is read afresh.
    void forgetTransport() {
        resetFollower(follower);
        figuresHeld = false;
        stillAnswer.flags = TimeAnswerBytes::kNone;
    }

    HostLink host;
    MidiMessage midiIn[kMaxMidiMessages] = {};
    int32_t numMidiIn = 0;
    VstMidiEvent outEvents[kMaxMidiMessages];
    VstEvent* outEventPtrs[kMaxMidiMessages];
    OutEventList outEventList;

private:
    void fillTransport(ProcessContext& context) override;
    [[gnu::noinline]] void followAnswer(ProcessContext& context, const unsigned char* answer, int32_t flags);
    [[gnu::noinline]] void readAnswerAfresh(ProcessContext& context, const unsigned char* answer, int32_t flags);
    [[gnu::noinline, gnu::cold]] void followFully(ProcessContext& context);
    [[gnu::noinline]] void holdStill(const ProcessContext& context, const unsigned char* answer, int32_t flags);
    // The block's position while playing is the follower's count, which
    // then runs on over the block.
    void endTransport(ProcessContext& context, double sampleRate) {
        if (context.playing && context.ppqValid) context.ppqPosition = quarterNotesNow(follower, sampleRate);
        advanceFollower(follower, blockFrames);
    }
    void sendMidi(const MidiMessage* messages, int32_t count) override;

    std::unique_ptr<Plugin> object;
    // The thread of the last block.
    std::atomic<std::thread::id> audioThread{};
    // The host's positions through their rounding (audio thread).
    PositionFollower follower;
    // The figures of the host's last answer and the transport fields it gave,
    // where the follower's last position came from it with a finite beat
    // and frame (audio thread).
    bool figuresHeld = false;
    TimeFigures heldFigures;
    ProcessContext heldContext{};
    // The last answer, where the last block followed it stopped through the
    // held figures: an answer alike in all it reads but samplePos, finite,
    // leaves the follower as that block left it but for the anchor's frame
    // and the frames since it, and the context as heldContext but for
    // samplePosition; heldContext's beat is then that block's (audio thread).
    TimeAnswerBytes stillAnswer;
    int32_t blockFrames = 0;
};

}  // namespace mpc::vst

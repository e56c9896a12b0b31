// The audio thread's calls allocate nothing: every block through the record,
// with MIDI, a running transport, parameter changes between blocks, a pending
// reset and a preparation that falls to the audio thread.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tests/support/AllocationCounter.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/EntryPoint.h"

namespace {

// Drives the plug-in through its effect record the way a host does and checks that no allocation
// is counted while a block runs. Setup, parameter changes, state restores and the rate change go
// through the same record but fall outside the counted span. That span holds just the event
// delivery and processReplacing, in that order, so the notes belong to the block that follows
// them. The allocation counter is read on both sides of it.
constexpr int kNotes = 6;

TEST(AudioThread, BlocksAllocateNothing) {
    host::ScriptedHost scripted;
    scripted.answersTime = true;
    scripted.recordsRequests = false;  // the record would grow inside the blocks
    mpc::VstTimeInfo& transport = scripted.timeInfo;
    mpc::EffectRecord* effect = mpc::createEffect(&host::ScriptedHost::callback, &mpc::createPlugin);
    ASSERT_NE(effect, nullptr);
    auto dispatch = [effect](int32_t opcode, int32_t index, intptr_t value, void* ptr, float option) {
        return effect->dispatcher(effect, opcode, index, value, ptr, option);
    };
    dispatch(mpc::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(mpc::effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->setParameter(effect, tundrix::kGhost, 0.0f);
    // Pattern 4 of 0 to 4 is the top choice, hence 1.0. With all steps on as well, the pattern has
    // the largest number of hits to start.
    effect->setParameter(effect, tundrix::kPattern, 1.0f);  // "Custom 16"
    for (int step = 0; step < tundrix::kNumSteps; ++step) effect->setParameter(effect, tundrix::kStep1 + step, 1.0f);
    dispatch(mpc::effMainsChanged, 0, 1, nullptr, 0.0f);

    host::EventList notes;
    for (int k = 0; k < kNotes; ++k) {
        // Offsets run backwards, 500, 410, 320, 230, 140, 50, so the list is unsorted, and in a
        // block of 1 or 63 frames some lie past its end. The fourth event is controller 123, All
        // Notes Off.
        notes.addMidi(500 - 90 * k, k == 3 ? 0xB0 : 0x90, k == 3 ? 123 : 36, 100);
    }
    mpc::VstEvents* list = notes.list();

    std::vector<float> channels[4];
    float* outputs[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].assign(4096, 0.0f);
        outputs[c] = channels[c].data();
    }
    transport.sampleRate = 48000.0;
    transport.tempo = 133.0;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;

    // A saved state to restore between blocks, so that a reset is pending.
    const uint8_t* chunk = nullptr;
    const intptr_t chunkSize = dispatch(mpc::effGetChunk, 0, 0, &chunk, 0.0f);
    ASSERT_GT(chunkSize, 0);
    // Copied, so that the later restores do not depend on the plug-in's own buffer.
    const std::vector<uint8_t> saved(chunk, chunk + chunkSize);

    const int32_t blockSizes[] = {512, 1, 63, 64, 65, 100, 4096, 333};
    // One beat before zero, so the first blocks have a negative position.
    double position = -1.0;
    for (int block = 0; block < 64; ++block) {
        const int32_t frames = blockSizes[block % 8];
        SCOPED_TRACE(block);
        // Host-thread work between blocks.
        transport.flags = (block % 5 == 4 ? 0 : mpc::kVstTransportPlaying) | mpc::kVstPpqPosValid | mpc::kVstTempoValid;
        transport.ppqPos = position;
        effect->setParameter(effect, tundrix::kAudition, block % 2 == 0 ? 1.0f : 0.0f);
        effect->setParameter(effect, tundrix::kThreshold, static_cast<float>(block % 7) / 7.0f);
        effect->setParameter(effect, tundrix::kKeyKind, static_cast<float>(block % 2));
        effect->setParameter(effect, tundrix::kKick, static_cast<float>(block % 10) / 9.0f);
        if (block % 9 == 8)
            dispatch(mpc::effSetChunk, 0, static_cast<intptr_t>(saved.size()), const_cast<uint8_t*>(saved.data()),
                     0.0f);
        if (block == 40) dispatch(mpc::effSetSampleRate, 0, 0, nullptr, 44100.0f);  // the next block prepares

        // Read after the host-side calls above, whose allocations are allowed.
        const uint64_t before = allocation::count.load();
        dispatch(mpc::effProcessEvents, 0, 0, list, 0.0f);
        effect->processReplacing(effect, nullptr, outputs, frames);
        EXPECT_EQ(allocation::count.load(), before) << "a block of " << frames << " frames allocated";
        // Frames turned into beats at 133 BPM: 512 frames are about 0.0236 beats.
        position += frames * 133.0 / (60.0 * 48000.0);
    }
    dispatch(mpc::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

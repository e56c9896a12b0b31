// The VST 3 process call allocates nothing: the first block after
// activation, blocks split by many changes, notes, the silence control,
// a restored state's pending reset, outputs the host left out and a call
// without frames.

#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"
#include "tools/host/Vst3HostObjects.h"
#include "tools/host/Vst3Interfaces.h"

// Declared here by hand with C linkage, so the linker finds the plug-in's entry point under its
// unmangled name.
extern "C" host::vst3::IPluginFactory* GetPluginFactory();

namespace {

using namespace host::vst3;

// The interface calls take an id as a plain char pointer, so the bytes are passed in place, not
// copied.
const char* id(const Uid& uid) {
    return reinterpret_cast<const char*>(uid.bytes);
}

TEST(Vst3AudioThread, ProcessAllocatesNothing) {
    IPluginFactory* factory = GetPluginFactory();
    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    void* object = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, id(IComponent::iid), &object), kResultOk);
    auto* component = static_cast<IComponent*>(object);
    void* face = nullptr;
    ASSERT_EQ(component->queryInterface(id(IAudioProcessor::iid), &face), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(face);
    // Each successful query hands out its own reference, so the mapping, the processor and the
    // component are released separately at the end.
    ASSERT_EQ(component->queryInterface(id(IMidiMapping::iid), &face), kResultOk);
    auto* mapping = static_cast<IMidiMapping*>(face);
    ParamID silence = 0;
    // Controller 123 is MIDI's All Notes Off; the plug-in answers with the parameter that stands
    // for it.
    mapping->getMidiControllerAssignment(0, 0, 123, silence);

    host::vst3::HostApplication application;
    component->initialize(&application);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(component->setActive(1), kResultOk);
    processor->setProcessing(1);

    std::vector<float> channels[4];
    float* pointers[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].assign(2048, 0.0f);
        pointers[c] = channels[c].data();
    }
    AudioBusBuffers buses[2] = {{2, 0, {pointers}}, {2, 0, {pointers + 2}}};
    host::vst3::ParameterChanges changes;
    host::vst3::EventList events;
    ProcessContext transport{};
    transport.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
    transport.tempo = 174.0;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numOutputs = 2;
    data.outputs = buses;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.processContext = &transport;

    // Ghost off, Eighths, and changes at a hundred places in each block.
    changes.add(2, 0, 0.0);
    changes.add(4, 0, 0.75);
    // The ids run from 0 to 14, with 14 taking the place of 15, and the offsets from 0 to 495, so
    // they fit a 512-frame block. The list is filled once and sent again with every block.
    for (int32_t k = 0; k < 100; ++k) changes.add(static_cast<ParamID>(k % 16 == 15 ? 14 : k % 16), k * 5, 0.01 * k);
    changes.add(silence, 300, 0.0);
    for (int32_t k = 0; k < 8; ++k) events.addNoteOn(k * 60, 36, 0.8f);
    host::vst3::MemoryStream state;
    ASSERT_EQ(component->getState(&state), kResultOk);

    for (int block = 0; block < 200; ++block) {
        // Blocks 49, 99, 149 and 199 are empty; the others have 2048 frames when divisible by 3,
        // else 512. Blocks 49 and 149 also lack the second bus's buffers.
        data.numSamples = block % 50 == 49 ? 0 : (block % 3 == 0 ? 2048 : 512);
        buses[1].channelBuffers32 = block % 4 == 1 ? nullptr : pointers + 2;
        if (block == 100) {
            // Saving left the stream at its end, so it is rewound before reading.
            state.position = 0;
            ASSERT_EQ(component->setState(&state), kResultOk);
        }
        // Counted after the state is restored, so setState may allocate while the block that
        // follows it may not.
        const uint64_t before = allocation::count.load();
        ASSERT_EQ(processor->process(data), kResultOk);
        EXPECT_EQ(allocation::count.load(), before) << "block " << block;
        // Moves the song position on in quarter notes, about 0.031 for 512 frames, so the host's
        // position stays continuous.
        transport.projectTimeMusic += data.numSamples * 174.0 / (60.0 * 48000.0);
    }

    // Shutdown mirrors the start: processing off, inactive, terminated, and only then the
    // references given back.
    processor->setProcessing(0);
    component->setActive(0);
    component->terminate();
    mapping->release();
    processor->release();
    component->release();
    factory->release();
}

}  // namespace

// A host that gets things wrong: calls before initialize or activation, null
// pointers where the format has references, unknown ids, bus layouts and
// sample sizes the plug-in does not take, wild offsets and values in a
// block, releases in any order. Each answer is the format's refusal, and
// nothing crashes or leaks (the sanitizer build runs the same table).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

// The pointer goes straight into the Uid's own bytes, with no copy and no terminator, so the Uid
// has to outlive the call it is passed to. The local ids named unknown in the tests do.
const char* id(const Uid& uid) {
    return reinterpret_cast<const char*>(uid.bytes);
}

// The host's own call through a table slot, as a host written in C makes it:
// the pointers it passes may be null where C++ would have a reference.
template <typename Result, typename... Args>
Result callSlot(void* face, int slot, Args... args) {
    using Function = Result (*)(void*, Args...);
    // The first word of an interface pointer is the address of its function table, and slots count
    // from 0, with queryInterface, addRef and release as 0 to 2. So slot 9 of an IAudioProcessor
    // is process. The face must be the exact interface whose table is meant: another face of the
    // same object has a different table.
    Function function = (*reinterpret_cast<Function**>(face))[slot];
    // Args are deduced from the call, and they alone fix the signature of the slot. A caller has
    // to pass the exact widths the method declares, because no prototype is there to convert them.
    // This is why the MIDI mapping call further down casts its channel and controller to int16_t.
    return function(face, args...);
}

// A component straight from the factory: not initialised, no other face held.
struct Raw {
    // Takes three references to one instance: one from createInstance and one from each
    // queryInterface. Each void pointer is cast to the very interface that was asked for, since a
    // void pointer carries no adjustment between the faces of an object. EXPECT is used because
    // the ASSERT macros return a value-less result, which a constructor does not allow.
    Raw() {
        PClassInfo info{};
        bundle().factory()->getClassInfo(0, &info);
        void* object = nullptr;
        EXPECT_EQ(bundle().factory()->createInstance(info.cid, id(IComponent::iid), &object), kResultOk);
        component = static_cast<IComponent*>(object);
        void* face = nullptr;
        component->queryInterface(id(IAudioProcessor::iid), &face);
        processor = static_cast<IAudioProcessor*>(face);
        component->queryInterface(id(IEditController::iid), &face);
        controller = static_cast<IEditController*>(face);
    }
    // Gives back one reference for each face. There is no terminate here, so a case that ends
    // while initialised, active or processing also tests the last release from that state.
    ~Raw() {
        controller->release();
        processor->release();
        component->release();
    }
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
};

// Two stereo output buses over four channels, and no inputs. Every sample starts at 1.0f, a mark
// that shows later whether the plug-in wrote there. The records point into the object itself (data
// to buses, buses to pointers), so a copy would still refer to the original; keep a Block where it
// was built.
struct Block {
    std::vector<float> channels[4];
    float* pointers[4];
    AudioBusBuffers buses[2] = {};
    ProcessData data{};
    explicit Block(int32_t frames) {
        for (int c = 0; c < 4; ++c) {
            channels[c].assign(static_cast<size_t>(frames), 1.0f);
            pointers[c] = channels[c].data();
        }
        for (int b = 0; b < 2; ++b) {
            buses[b].numChannels = 2;
            // Both buses share one pointer array: bus 0 starts at entry 0 and bus 1 at entry 2.
            // Changing pointers[0] or pointers[1] therefore changes the main bus without touching
            // its record.
            buses[b].channelBuffers32 = pointers + 2 * b;
        }
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numOutputs = 2;
        data.outputs = buses;
    }
    // Compares exactly with the fill value, so a single written sample, even a zero, counts as
    // touched. A block of no frames is untouched by definition.
    bool untouched() const {
        for (const auto& channel : channels) {
            for (float sample : channel) {
                if (sample != 1.0f) return false;
            }
        }
        return true;
    }
    bool finite() const {
        for (const auto& channel : channels) {
            for (float sample : channel) {
                if (!std::isfinite(sample)) return false;
            }
        }
        return true;
    }
};

// Brings an instance up in the order the plug-in demands: setup is refused before initialize and
// again once active. Cases may have called initialize already, as a second call also answers
// kResultOk. A failed ASSERT leaves only this helper, and the case that called it goes on.
void startRaw(Raw& raw, int32_t maxBlock = 512) {
    ASSERT_EQ(raw.component->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, 48000.0};
    ASSERT_EQ(raw.processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(raw.component->setActive(1), kResultOk);
    ASSERT_EQ(raw.processor->setProcessing(1), kResultOk);
}

struct Case {
    const char* name;
    std::function<void(Raw&)> run;
};

// Each case is handed a fresh instance that has not been initialised, so it has to bring that
// instance to the state it needs, and no case depends on the one before it.
std::vector<Case> cases() {
    return {
        {"calls before initialize are refused and touch nothing",
         [](Raw& raw) {
             ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
             EXPECT_EQ(raw.processor->setupProcessing(setup), kNotInitialized);
             EXPECT_EQ(raw.component->setActive(1), kNotInitialized);
             EXPECT_EQ(raw.processor->setProcessing(1), kNotInitialized);
             Block block(64);
             // Before initialize the buffers must stay as they were. This differs from the next
             // case, where an initialised but inactive instance also refuses the block but clears
             // it.
             EXPECT_EQ(raw.processor->process(block.data), kNotInitialized);
             EXPECT_TRUE(block.untouched());
             // What only describes the plug-in is answered already.
             EXPECT_EQ(raw.component->getBusCount(kAudio, kOutput), 2);
             EXPECT_EQ(raw.controller->getParameterCount(), 34);
         }},
        {"process before activation is silence and a refusal",
         [](Raw& raw) {
             raw.component->initialize(nullptr);
             Block block(64);
             EXPECT_EQ(raw.processor->process(block.data), kResultFalse);
             // The refusal still has to write: a host that ignores the result would otherwise play
             // whatever was in its buffers. One frame in each of the four channels is looked at.
             for (const auto& channel : block.channels) EXPECT_EQ(channel[10], 0.0f);
         }},
        {"64-bit processing is refused everywhere",
         [](Raw& raw) {
             raw.component->initialize(nullptr);
             EXPECT_EQ(raw.processor->canProcessSampleSize(kSample64), kResultFalse);
             EXPECT_EQ(raw.processor->canProcessSampleSize(kSample32), kResultTrue);
             EXPECT_EQ(raw.processor->canProcessSampleSize(7), kResultFalse);
             ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
             EXPECT_EQ(raw.processor->setupProcessing(setup), kResultFalse);
             // The refused 64-bit setup must leave no trace, because the same instance is now set
             // up for 32-bit samples and started.
             startRaw(raw);
             Block block(64);
             // Only the announced size changes; the channels still hold 64 floats, 256 bytes each.
             // Writing 64 doubles would take 512 bytes, so the refusal has to come before any
             // sample is written.
             block.data.symbolicSampleSize = kSample64;
             EXPECT_EQ(raw.processor->process(block.data), kInvalidArgument);
             EXPECT_TRUE(block.untouched());
         }},
        {"setup while active, and setups that cannot be right, are refused",
         [](Raw& raw) {
             raw.component->initialize(nullptr);
             ProcessSetup zero{kRealtime, kSample32, 0, 48000.0};
             EXPECT_EQ(raw.processor->setupProcessing(zero), kInvalidArgument);
             ProcessSetup noRate{kRealtime, kSample32, 512, std::nan("")};
             EXPECT_EQ(raw.processor->setupProcessing(noRate), kInvalidArgument);
             EXPECT_EQ(callSlot<tresult>(raw.processor, 7, static_cast<ProcessSetup*>(nullptr)), kInvalidArgument);
             startRaw(raw);
             // This setup is valid in itself, so being active is the one reason to refuse it. That
             // is why the answer is kResultFalse, while the malformed setups above get
             // kInvalidArgument.
             ProcessSetup later{kRealtime, kSample32, 256, 44100.0};
             EXPECT_EQ(raw.processor->setupProcessing(later), kResultFalse);
         }},
        {"bus arrangements other than two stereo outputs are refused",
         [](Raw& raw) {
             // Three entries, so that the call with a count of 3 reads real memory and is refused
             // for its count alone. The calls with a count of 1 or 2 use the front of the same
             // array.
             SpeakerArrangement stereo[3] = {kSpeakerStereo, kSpeakerStereo, kSpeakerStereo};
             SpeakerArrangement mono[2] = {1, 1};
             SpeakerArrangement mixed[2] = {kSpeakerStereo, 1};
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, stereo, 2), kResultTrue);
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, stereo, 1), kResultFalse);
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, stereo, 3), kResultFalse);
             // The outputs are the accepted pair here; the single input bus is what gets refused.
             EXPECT_EQ(raw.processor->setBusArrangements(stereo, 1, stereo, 2), kResultFalse);
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, mono, 2), kResultFalse);
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, mixed, 2), kResultFalse);
             EXPECT_EQ(raw.processor->setBusArrangements(nullptr, 0, nullptr, 2), kResultFalse);
             SpeakerArrangement arrangement = 0;
             // There is no audio input, so input index 0 is already out of range, while for
             // outputs the first bad index is 2.
             EXPECT_EQ(raw.processor->getBusArrangement(kInput, 0, arrangement), kInvalidArgument);
             EXPECT_EQ(raw.processor->getBusArrangement(kOutput, 2, arrangement), kInvalidArgument);
             EXPECT_EQ(callSlot<tresult>(raw.processor, 4, kOutput, 0, static_cast<SpeakerArrangement*>(nullptr)),
                       kInvalidArgument);
         }},
        {"unknown buses and null bus records",
         [](Raw& raw) {
             BusInfo info{};
             EXPECT_EQ(raw.component->getBusInfo(kAudio, kOutput, 2, info), kInvalidArgument);
             EXPECT_EQ(raw.component->getBusInfo(kAudio, kOutput, -1, info), kInvalidArgument);
             EXPECT_EQ(raw.component->getBusInfo(kAudio, kInput, 0, info), kInvalidArgument);
             EXPECT_EQ(raw.component->getBusInfo(5, kOutput, 0, info), kInvalidArgument);
             // A count has no room for an error code, so an unknown media type simply has 0 buses,
             // where getBusInfo answers kInvalidArgument.
             EXPECT_EQ(raw.component->getBusCount(5, kOutput), 0);
             EXPECT_EQ(callSlot<tresult>(raw.component, 8, kAudio, kOutput, 0, static_cast<BusInfo*>(nullptr)),
                       kInvalidArgument);
             EXPECT_EQ(raw.component->activateBus(kAudio, kOutput, 3, 1), kInvalidArgument);
             EXPECT_EQ(raw.component->activateBus(kAudio, kOutput, 1, 0), kResultOk);
             EXPECT_EQ(raw.component->getControllerClassId(nullptr), kInvalidArgument);
         }},
        {"unknown interfaces and null results of queryInterface",
         [](Raw& raw) {
             // Starts as a non-null pointer, so that the null found after the call proves
             // queryInterface cleared it. A host that overlooks the result then cannot call
             // through a stale address.
             void* face = &raw;
             const Uid unknown = Uid::of(1, 2, 3, 4);
             EXPECT_EQ(raw.component->queryInterface(id(unknown), &face), kNoInterface);
             EXPECT_EQ(face, nullptr);
             EXPECT_EQ(raw.component->queryInterface(nullptr, &face), kNoInterface);
             EXPECT_EQ(raw.component->queryInterface(id(IComponent::iid), nullptr), kInvalidArgument);
             EXPECT_EQ(raw.controller->createView("no such view"), nullptr);
             EXPECT_EQ(raw.controller->createView(nullptr), nullptr);
         }},
        {"unknown parameter ids, null strings and texts that name nothing",
         [](Raw& raw) {
             ParameterInfo info{};
             EXPECT_EQ(raw.controller->getParameterInfo(-1, info), kInvalidArgument);
             // There are 34 parameters, indexed 0 to 33, so 34 is the first index past the end.
             EXPECT_EQ(raw.controller->getParameterInfo(34, info), kInvalidArgument);
             EXPECT_EQ(callSlot<tresult>(raw.controller, 9, 0, static_cast<ParameterInfo*>(nullptr)), kInvalidArgument);
             char16 text[128] = {};
             EXPECT_EQ(raw.controller->getParamStringByValue(999, 0.5, text), kInvalidArgument);
             EXPECT_EQ(raw.controller->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);
             EXPECT_EQ(raw.controller->getParamStringByValue(0, std::nan(""), text), kInvalidArgument);
             // Neither failed conversion below may write to this value; it has to read 0.25 after
             // both.
             ParamValue value = 0.25;
             char16 nonsense[128] = {u'x', u'y', 0};
             EXPECT_EQ(raw.controller->getParamValueByString(0, nonsense, value), kResultFalse);
             EXPECT_EQ(raw.controller->getParamValueByString(1, nonsense, value), kResultFalse);  // no such model
             EXPECT_EQ(value, 0.25);
             EXPECT_EQ(raw.controller->getParamValueByString(999, nonsense, value), kInvalidArgument);
             EXPECT_EQ(raw.controller->getParamValueByString(0, nullptr, value), kInvalidArgument);
             // 128 units without a terminator are read no further.
             char16 full[128];
             for (char16& unit : full) unit = u'7';
             EXPECT_EQ(raw.controller->getParamValueByString(0, full, value), kResultOk);
             EXPECT_EQ(raw.controller->setParamNormalized(999, 0.5), kInvalidArgument);
             EXPECT_EQ(raw.controller->setParamNormalized(0, std::nan("")), kInvalidArgument);
             // Out of range is not an error: 7.0 is accepted and held at the upper limit, so the
             // next read gives 1.0. NaN has no nearest limit and is refused instead.
             EXPECT_EQ(raw.controller->setParamNormalized(0, 7.0), kResultOk);
             EXPECT_EQ(raw.controller->getParamNormalized(0), 1.0);
             // These two calls return a plain value with no result code. An unknown id reads as
             // 0.0, and its conversion hands the normalised value back unchanged.
             EXPECT_EQ(raw.controller->getParamNormalized(999), 0.0);
             EXPECT_EQ(raw.controller->normalizedParamToPlain(999, 0.5), 0.5);
             ParamID mapped = 0;
             auto* mapping = static_cast<IMidiMapping*>(nullptr);
             void* face = nullptr;
             ASSERT_EQ(raw.component->queryInterface(id(IMidiMapping::iid), &face), kResultOk);
             mapping = static_cast<IMidiMapping*>(face);
             // The refusals change one thing at a time: bus 1 with channel 0, then channels 16 and
             // -1 on bus 0, either side of the valid 0 to 15.
             EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 120, mapped), kResultFalse);
             EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 120, mapped), kResultFalse);
             EXPECT_EQ(mapping->getMidiControllerAssignment(0, -1, 123, mapped), kResultFalse);
             EXPECT_EQ(callSlot<tresult>(mapping, 3, 0, static_cast<int16_t>(0), static_cast<int16_t>(120),
                                         static_cast<ParamID*>(nullptr)),
                       kInvalidArgument);
             // Gives back the reference queryInterface added. Without it the instance would
             // outlive Raw's three releases and show up as a leak.
             mapping->release();
         }},
        {"blocks with missing, short or wild parts",
         [](Raw& raw) {
             // Announces at most 256 frames, so the block of 3000 below is far beyond what setup
             // promised.
             startRaw(raw, 256);
             EXPECT_EQ(callSlot<tresult>(raw.processor, 9, static_cast<ProcessData*>(nullptr)), kInvalidArgument);
             Block negative(16);
             negative.data.numSamples = -5;
             EXPECT_EQ(raw.processor->process(negative.data), kInvalidArgument);
             Block none(64);
             none.data.outputs = nullptr;
             EXPECT_EQ(raw.processor->process(none.data), kResultOk);
             Block noBuses(64);
             noBuses.data.numOutputs = 0;
             EXPECT_EQ(raw.processor->process(noBuses.data), kResultOk);
             EXPECT_TRUE(noBuses.untouched());
             // One bus of one channel, the other with no channel array, and
             // blocks beyond the announced maximum.
             Block partial(3000);
             partial.buses[0].numChannels = 1;
             partial.buses[1].channelBuffers32 = nullptr;
             host::vst3::EventList events;
             // Offsets before the block and far past its end, then a negative pitch with a
             // velocity above 1. The call as a whole must still succeed and every sample stay
             // finite.
             events.addNoteOn(-50, 36, 1.0f);
             events.addNoteOn(1 << 30, 36, 1.0f);
             events.addNoteOn(10, -3, 2.0f, 99);
             events.addNoteOff(20, 36);
             partial.data.inputEvents = &events;
             host::vst3::ParameterChanges changes;
             changes.add(2, 0, 0.0);  // Ghost off, so that the main pair sounds
             changes.add(3, 0, 0.0);
             changes.add(999, 5, 0.5);
             changes.add(0, -100, 0.7);
             changes.add(0, 1 << 30, std::nan(""));
             // Lands on the last frame of the block, 2999, with a value far out of range. The
             // processor has to hold it at 1.0, which the saved state shows below.
             changes.add(5, 2999, 1e30);
             void* face = nullptr;
             ASSERT_EQ(raw.component->queryInterface(id(IMidiMapping::iid), &face), kResultOk);
             ParamID silence = 0;
             static_cast<IMidiMapping*>(face)->getMidiControllerAssignment(0, 0, 120, silence);
             static_cast<IMidiMapping*>(face)->release();
             // Comes at frame 2500, well after frame 500, where the output is checked.
             changes.add(silence, 2500, 1.0);
             partial.data.inputParameterChanges = &changes;
             EXPECT_EQ(raw.processor->process(partial.data), kResultOk);
             EXPECT_TRUE(partial.finite());
             EXPECT_NE(partial.channels[0][500], 1.0f);
             EXPECT_EQ(partial.channels[1][500], 1.0f);  // not given to the plug-in
             // Reads the processor's side through its saved state, as getParamNormalized shows
             // only the controller's. If getState fails the list is empty and at() throws, which
             // fails the test.
             EXPECT_EQ(processorValues(raw.component).at(5), 1.0f);
             // The controller's view is the host's: the queues leave it alone.
             EXPECT_EQ(raw.controller->getParamNormalized(5), 0.5);
             EXPECT_EQ(raw.controller->getParamNormalized(silence), 0.0);
             // A block of no frames still hands over its changes.
             Block empty(0);
             host::vst3::ParameterChanges flush;
             flush.add(4, 0, 1.0);
             empty.data.inputParameterChanges = &flush;
             EXPECT_EQ(raw.processor->process(empty.data), kResultOk);
             EXPECT_EQ(processorValues(raw.component).at(4), 1.0f);
         }},
        {"channels moved or taken away in the records of the last call",
         [](Raw& raw) {
             startRaw(raw);
             Block block(64);
             host::vst3::EventList events;
             events.addNoteOn(0, 36, 1.0f);
             host::vst3::ParameterChanges changes;
             changes.add(2, 0, 0.0);  // Ghost off, so that the main pair sounds
             block.data.inputEvents = &events;
             block.data.inputParameterChanges = &changes;
             ASSERT_EQ(raw.processor->process(block.data), kResultOk);
             ASSERT_NE(block.channels[0][10], 1.0f);
             // Event and change lists are dropped after the first block, so the calls that follow
             // differ from it only in their buffers, and the note is not started again.
             block.data.inputEvents = nullptr;
             block.data.inputParameterChanges = nullptr;
             const auto refill = [&block] {
                 // Assigning the same size reuses each vector's storage, so the addresses held in
                 // pointers stay valid.
                 for (auto& channel : block.channels) channel.assign(channel.size(), 1.0f);
             };
             // Another left channel in the same pointer array.
             std::vector<float> moved(64, 1.0f);
             // The bus record and the array address are the same as in the last call; only the
             // entry inside differs. A plug-in that compared just those, or kept channel pointers
             // from the call before, would write to channels[0], which must stay at 1.0f.
             block.pointers[0] = moved.data();
             refill();
             EXPECT_EQ(raw.processor->process(block.data), kResultOk);
             EXPECT_NE(moved[10], 1.0f);
             EXPECT_EQ(block.channels[0][10], 1.0f);
             EXPECT_NE(block.channels[1][10], 1.0f);
             // The same records, the main bus now of one channel.
             block.buses[0].numChannels = 1;
             refill();
             moved.assign(moved.size(), 1.0f);
             EXPECT_EQ(raw.processor->process(block.data), kResultOk);
             EXPECT_NE(moved[10], 1.0f);
             EXPECT_EQ(block.channels[1][10], 1.0f);
             // Bit n of the flags stands for channel n. With one channel only bit 0 may be set:
             // flags of 1 shift to 0 and pass, flags of 3 shift to 1 and fail.
             EXPECT_EQ(block.buses[0].silenceFlags >> 1, 0u);
             // The main bus's array swapped for another.
             block.buses[0].numChannels = 2;
             std::vector<float> left(64, 1.0f), right(64, 1.0f);
             float* other[2] = {left.data(), right.data()};
             block.buses[0].channelBuffers32 = other;
             refill();
             EXPECT_EQ(raw.processor->process(block.data), kResultOk);
             EXPECT_NE(left[10], 1.0f);
             EXPECT_NE(right[10], 1.0f);
             EXPECT_EQ(block.channels[0][10], 1.0f);
             EXPECT_EQ(block.channels[1][10], 1.0f);
             // Back to the first records, with a channel left out.
             block.buses[0].channelBuffers32 = block.pointers;
             block.pointers[0] = block.channels[0].data();
             // The bus still claims two channels, so the null entry itself has to be skipped while
             // the left channel is written as usual.
             block.pointers[1] = nullptr;
             refill();
             EXPECT_EQ(raw.processor->process(block.data), kResultOk);
             EXPECT_NE(block.channels[0][10], 1.0f);
             EXPECT_EQ(block.channels[1][10], 1.0f);
         }},
        {"null streams and controller state",
         [](Raw& raw) {
             raw.component->initialize(nullptr);
             EXPECT_EQ(raw.component->setState(nullptr), kInvalidArgument);
             EXPECT_EQ(raw.component->getState(nullptr), kInvalidArgument);
             EXPECT_EQ(raw.controller->setComponentState(nullptr), kInvalidArgument);
             EXPECT_EQ(raw.controller->setState(nullptr), kInvalidArgument);
             host::vst3::MemoryStream stream;
             EXPECT_EQ(raw.controller->getState(&stream), kResultOk);
             // The stream is handed back just as getState left it, with no seek in between.
             EXPECT_EQ(raw.controller->setState(&stream), kResultOk);
         }},
        {"initialize and terminate twice, handlers replaced and dropped",
         [](Raw& raw) {
             // Terminating an instance that was never initialised is accepted, and initialize must
             // still work afterwards. The controller is another face of the same object, so its
             // initialize is the second one.
             EXPECT_EQ(raw.component->terminate(), kResultOk);
             EXPECT_EQ(raw.component->initialize(nullptr), kResultOk);
             EXPECT_EQ(raw.controller->initialize(nullptr), kResultOk);
             // Lives on the stack, and held() tells how many references the plug-in has on it. The
             // instance outlives this lambda, so the plug-in must have let go of both handlers
             // before the lambda returns.
             struct Handler final : host::vst3::HostOwned<IComponentHandler> {
                 tresult beginEdit(ParamID) override { return kResultOk; }
                 tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
                 tresult endEdit(ParamID) override { return kResultOk; }
                 tresult restartComponent(int32_t) override { return kResultOk; }
             } first, second;
             EXPECT_EQ(raw.controller->setComponentHandler(&first), kResultOk);
             EXPECT_EQ(first.held(), 1);
             EXPECT_EQ(raw.controller->setComponentHandler(&second), kResultOk);
             EXPECT_EQ(first.held(), 0);
             EXPECT_EQ(second.held(), 1);
             // Terminating through the component face must also drop the handler that was set
             // through the controller face.
             EXPECT_EQ(raw.component->terminate(), kResultOk);
             EXPECT_EQ(second.held(), 0);
             EXPECT_EQ(raw.component->terminate(), kResultOk);
         }},
    };
}

TEST(Vst3Misbehaviour, EveryCaseIsRefusedOrSurvived) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Built and destroyed on each turn, so the release of every case is tested too. A failed
        // ASSERT inside a case leaves only its lambda, and the remaining cases still run.
        Raw raw;
        c.run(raw);
    }
}

// Every order in which a host can let go of the three faces it holds, and
// the factory's own refusals.
TEST(Vst3Misbehaviour, ReleasesInAnyOrderAndFactoryRefusals) {
    // All 3! = 6 orders, as indices into faces: 0 component, 1 processor, 2 controller.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    PClassInfo classInfo{};
    bundle().factory()->getClassInfo(0, &classInfo);
    for (const auto& order : orders) {
        void* object = nullptr;
        ASSERT_EQ(bundle().factory()->createInstance(classInfo.cid, id(IComponent::iid), &object), kResultOk);
        auto* component = static_cast<IComponent*>(object);
        component->initialize(nullptr);
        void* processor = nullptr;
        void* controller = nullptr;
        component->queryInterface(id(IAudioProcessor::iid), &processor);
        component->queryInterface(id(IEditController::iid), &controller);
        FUnknown* faces[3] = {component, static_cast<IAudioProcessor*>(processor),
                              static_cast<IEditController*>(controller)};
        // Whatever is still held answers, until the last goes.
        for (int step = 0; step < 3; ++step) {
            if (step > 0) {
                void* again = nullptr;
                // Asks a face that is still held for a further one. With order {2, 0, 1} the
                // controller goes first, then the component answers, then the processor. The
                // reference gained is returned at once, so the release after it remains the one
                // that matches.
                EXPECT_EQ(faces[order[step]]->queryInterface(id(IMidiMapping::iid), &again), kResultOk);
                static_cast<IMidiMapping*>(again)->release();
            }
            faces[order[step]]->release();
        }
    }

    IPluginFactory* factory = bundle().factory();
    // Non-null at the start, so that the null after the first refusal shows the factory cleared
    // it.
    void* object = &factory;
    const Uid unknown = Uid::of(0xBAFAD7FB, 0, 0, 1);
    EXPECT_EQ(factory->createInstance(id(unknown), id(IComponent::iid), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    PClassInfo info{};
    factory->getClassInfo(0, &info);
    // A known class with an unknown interface: the refusal must not leave behind an instance
    // nobody holds.
    EXPECT_EQ(factory->createInstance(info.cid, id(unknown), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->createInstance(info.cid, id(IComponent::iid), nullptr), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(nullptr, id(IComponent::iid), &object), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(1, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(-1, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    // An instance asked for by its processor face works as well.
    ASSERT_EQ(factory->createInstance(info.cid, id(IAudioProcessor::iid), &object), kResultOk);
    EXPECT_EQ(static_cast<IAudioProcessor*>(object)->getLatencySamples(), 64u);
    // The processor face is the only reference here, so this release ends the instance.
    static_cast<IAudioProcessor*>(object)->release();
    // Releasing the factory more often than it was handed out leaves it working.
    for (int k = 0; k < 3; ++k) factory->release();
    // bundle() keeps one module for the whole process, so any test that runs later uses this same
    // factory.
    EXPECT_EQ(factory->countClasses(), 1);
    factory->addRef();
}

// What a strict validator does: every block size from 1 to 4096 and rates
// from 22.05 to 192 kHz, with notes and the pattern playing.
TEST(Vst3Misbehaviour, EveryBlockSizeAndRateProcesses) {
    for (const double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        host::vst3::Vst3Instance instance(bundle());
        instance.start(rate, 4096);
        instance.setParameter(2, 0.0);
        int64_t position = 0;
        float peak = 0.0f;
        // Sizes go up by one to 64 and then by 61: 125, 186 and on to 4090, which makes 130 blocks
        // for each rate. All stay within the 4096 announced at start.
        for (int32_t frames = 1; frames <= 4096; frames += frames < 64 ? 1 : 61) {
            // The musical position is counted in beats from the samples already played. At 48 kHz,
            // 144000 samples are 3 seconds, and 144000 * 140 / (60 * 48000) = 7 beats. Adding up
            // the frames keeps the transport continuous while the block size changes.
            instance.setTransport(true, 140.0, static_cast<double>(position) * 140.0 / (60.0 * rate), position);
            // Every seventh size brings a note at the middle of its block. Half of the size is
            // always below it, as with offset 3 of 7, so the note falls inside.
            if (frames % 7 == 0) instance.events.addNoteOn(frames / 2, 36, 0.9f);
            ASSERT_EQ(instance.processBlock(frames), kResultOk) << rate << " Hz, " << frames;
            for (int c = 0; c < 4; ++c) {
                for (int32_t i = 0; i < frames; ++i) {
                    const float sample = instance.outputs[c][static_cast<size_t>(i)];
                    // ASSERT ends the test at the first bad sample instead of reporting thousands,
                    // and keeps NaN out of the peak below.
                    ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= 1.0f) << rate << " Hz, " << frames;
                    peak = std::max(peak, std::fabs(sample));
                }
            }
            position += frames;
        }
        // Silence would pass the range check for every sample, so each rate must also have reached
        // an audible level.
        EXPECT_GT(peak, 0.1f) << rate;
    }
}

}  // namespace

// What a host claims of its lists and blocks against what the plug-in
// keeps: lists that claim more items than they hold are read to their first
// missing or failing item and never past the room kept for them; points in
// any order take effect in time; a block size beyond the framework's is
// refused; the silence control answers within [0, 1] whatever the queues
// carried.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

constexpr int32_t kBlock = 512;
constexpr ParamID kLevel = 0;
constexpr ParamID kGhost = 2;

// A queue whose count may claim more points than it holds; the points past
// the real ones fail. Counts the reads.
struct LyingQueue final : HostOwned<IParamValueQueue> {
    ParamID id = 0;
    int32_t claimed = 0;
    std::vector<ParamValueQueue::Point> points;
    int32_t reads = 0;
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return claimed; }
    tresult getPoint(int32_t index, int32_t& offset, ParamValue& value) override {
        ++reads;
        if (index < 0 || index >= static_cast<int32_t>(points.size())) return kInvalidArgument;
        offset = points[static_cast<size_t>(index)].offset;
        value = points[static_cast<size_t>(index)].value;
        return kResultOk;
    }
    tresult addPoint(int32_t, ParamValue, int32_t&) override { return kResultFalse; }
};

// A list whose count may claim more queues than it holds; past them it
// answers null.
struct LyingChanges final : HostOwned<IParameterChanges> {
    int32_t claimed = 0;
    std::vector<LyingQueue*> queues;
    int32_t reads = 0;
    int32_t getParameterCount() override { return claimed; }
    IParamValueQueue* getParameterData(int32_t index) override {
        ++reads;
        return index >= 0 && index < static_cast<int32_t>(queues.size()) ? queues[static_cast<size_t>(index)] : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID&, int32_t&) override { return nullptr; }
};

// An event list whose count may claim more events than it holds.
struct LyingEvents final : HostOwned<IEventList> {
    int32_t claimed = 0;
    std::vector<Event> events;
    int32_t reads = 0;
    int32_t getEventCount() override { return claimed; }
    tresult getEvent(int32_t index, Event& e) override {
        ++reads;
        if (index < 0 || index >= static_cast<int32_t>(events.size())) return kResultFalse;
        e = events[static_cast<size_t>(index)];
        return kResultOk;
    }
    tresult addEvent(Event&) override { return kResultFalse; }
};

Event noteOn(int32_t offset) {
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOnEvent;
    e.noteOn.pitch = 36;
    e.noteOn.velocity = 1.0f;
    return e;
}

// One block of an instance with Ghost off, given the lists; its outputs.
Channels playBlock(IParameterChanges* changes, IEventList* events) {
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, kBlock);
    instance.changes.add(kGhost, 0, 0.0);
    instance.processBlock(0);
    std::vector<float*> pointers;
    for (auto& channel : instance.outputs) pointers.push_back(channel.data());
    AudioBusBuffers buses[2] = {};
    for (int b = 0; b < 2; ++b) {
        buses[b].numChannels = 2;
        buses[b].channelBuffers32 = pointers.data() + 2 * b;
    }
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = kBlock;
    data.numOutputs = 2;
    data.outputs = buses;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    EXPECT_EQ(instance.processor->process(data), kResultOk);
    return instance.outputs;
}

TEST(Vst3HostCounts, ListsAreReadNoFurtherThanTheirItemsAndTheRoomKept) {
    struct Case {
        const char* name;
        int32_t queuesClaimed;  // of the one real queue
        int32_t pointsClaimed;  // of its real points
        int32_t realPoints;     // at offsets 0, 1, 2, ...
        int32_t eventsClaimed;  // of the one real note
        int32_t maxQueueReads;
        int32_t maxPointReads;
        int32_t maxEventReads;
    } cases[] = {
        {"honest", 1, 3, 3, 1, 1, 3, 1},
        {"queues claimed INT_MAX", INT_MAX, 3, 3, 1, 2, 3, 1},
        {"points claimed INT_MAX", 1, INT_MAX, 3, 1, 1, 4, 1},
        {"events claimed INT_MAX", 1, 3, 3, INT_MAX, 1, 3, 2},
        {"100000 real points", 1, 100000, 100000, 1, 1, 4096, 1},
        {"everything claimed INT_MAX", INT_MAX, INT_MAX, 3, INT_MAX, 2, 4, 2},
        {"negative counts", -5, -7, 3, -9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LyingQueue queue;
        queue.id = kLevel;
        queue.claimed = c.pointsClaimed;
        for (int32_t p = 0; p < c.realPoints; ++p) queue.points.push_back({p % kBlock, (p % 10) / 10.0});
        LyingChanges changes;
        changes.claimed = c.queuesClaimed;
        changes.queues.push_back(&queue);
        LyingEvents events;
        events.claimed = c.eventsClaimed;
        events.events.push_back(noteOn(3));
        const Channels heard = playBlock(&changes, &events);
        EXPECT_LE(changes.reads, c.maxQueueReads) << c.name;
        EXPECT_LE(queue.reads, c.maxPointReads) << c.name;
        EXPECT_LE(events.reads, c.maxEventReads) << c.name;
        if (c.queuesClaimed > 0 && c.eventsClaimed > 0 && c.realPoints == 3) {
            // The real items play as the honest lists' do.
            LyingQueue honestQueue;
            honestQueue.id = queue.id;
            honestQueue.points = queue.points;
            honestQueue.claimed = 3;
            LyingChanges honest;
            honest.claimed = 1;
            honest.queues.push_back(&honestQueue);
            LyingEvents honestEvents;
            honestEvents.claimed = 1;
            honestEvents.events = events.events;
            int channel = 0;
            EXPECT_EQ(firstDifference(playBlock(&honest, &honestEvents), heard, channel), -1) << c.name;
        }
    }
}

// The points of a queue take effect in time, in whatever order the host
// lists them; at one offset the later point holds.
TEST(Vst3HostCounts, PointsInAnyOrderTakeEffectInTime) {
    std::vector<ParamValueQueue::Point> rising;
    for (int32_t p = 0; p < 2000; ++p) rising.push_back({p / 4, (p % 13) / 13.0});
    Channels heard[2];
    for (int order = 0; order < 2; ++order) {
        LyingQueue queue;
        queue.id = kLevel;
        queue.points = rising;
        if (order == 1) {
            // Falling offsets, the points of one offset still in their order.
            queue.points.clear();
            for (int32_t first = static_cast<int32_t>(rising.size()) - 4; first >= 0; first -= 4) {
                queue.points.insert(queue.points.end(), rising.begin() + first, rising.begin() + first + 4);
            }
        }
        queue.claimed = static_cast<int32_t>(queue.points.size());
        LyingChanges changes;
        changes.claimed = 1;
        changes.queues.push_back(&queue);
        LyingEvents events;
        events.claimed = 1;
        events.events.push_back(noteOn(0));
        heard[order] = playBlock(&changes, &events);
    }
    EXPECT_NE(*std::max_element(heard[0][0].begin(), heard[0][0].end()), 0.0f);
    int channel = 0;
    const int64_t at = firstDifference(heard[0], heard[1], channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

// A block size beyond the framework's is refused before any room is made
// for it, and the instance plays on at the size it had.
TEST(Vst3HostCounts, ABlockSizeBeyondTheFrameworksIsRefused) {
    host::vst3::Vst3Instance instance(bundle());
    for (const int32_t frames : {INT_MAX, (1 << 16) + 1}) {
        ProcessSetup setup{kRealtime, kSample32, frames, kRate};
        EXPECT_EQ(instance.processor->setupProcessing(setup), kInvalidArgument) << frames;
    }
    ProcessSetup largest{kRealtime, kSample32, 1 << 16, kRate};
    EXPECT_EQ(instance.processor->setupProcessing(largest), kResultOk);
    instance.start(kRate, kBlock);
    EXPECT_EQ(instance.processBlock(kBlock), kResultOk);
}

// The silence control's view is the controller's: what the queues carry,
// however wild, reaches no getter.
TEST(Vst3HostCounts, TheSilenceControlAnswersWithinItsRange) {
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, kBlock);
    ParamID silence = 0;
    ASSERT_EQ(instance.midiMapping->getMidiControllerAssignment(0, 0, 120, silence), kResultTrue);
    const double inf = std::numeric_limits<double>::infinity();
    for (const double wild : {inf, -inf, 1e300, 2.0, -1.0, std::nan("")}) {
        instance.changes.add(silence, 5, wild);
        ASSERT_EQ(instance.processBlock(kBlock), kResultOk);
        const ParamValue shown = instance.controller->getParamNormalized(silence);
        EXPECT_TRUE(shown >= 0.0 && shown <= 1.0) << wild << " shows as " << shown;
    }
    for (const double given : {inf, 2.0, -1.0}) {
        ASSERT_EQ(instance.controller->setParamNormalized(silence, given), kResultOk);
        const ParamValue shown = instance.controller->getParamNormalized(silence);
        EXPECT_TRUE(shown >= 0.0 && shown <= 1.0) << given << " shows as " << shown;
    }
}

}  // namespace

// State through IBStream: the same chunk bytes as the VST 2.4 module's, read
// back into a fresh instance that then sounds the same, through streams that
// give a byte at a time; damaged data refused whole; saves from a host thread
// while the audio thread plays.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

const Scenario& custom() {
    static const Scenario scenario = referenceScenarios()[11];
    return scenario;
}

TEST(Vst3State, ChunkIsTheVstModulesAndRestoresIntoAFreshInstance) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const std::vector<float> values = applySettings(vst, custom());
    const std::vector<uint8_t> vstChunk = vst.getChunk(false);

    host::vst3::Vst3Instance saved(bundle());
    saved.start(kRate, 512);
    for (size_t i = 0; i < values.size(); ++i) saved.setParameter(static_cast<ParamID>(i), values[i]);
    ASSERT_EQ(saved.processBlock(0), kResultOk);
    const std::vector<uint8_t> state = saved.getState();
    EXPECT_EQ(state, vstChunk);
    // The controller keeps nothing of its own.
    host::vst3::MemoryStream controllerState;
    EXPECT_EQ(saved.controller->getState(&controllerState), kResultOk);
    EXPECT_TRUE(controllerState.bytes.empty());

    // Into a fresh instance through a stream that gives three bytes a read.
    host::vst3::Vst3Instance restored(bundle());
    host::vst3::MemoryStream stream(state);
    stream.largestRead = 3;
    ASSERT_EQ(restored.component->setState(&stream), kResultOk);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(static_cast<float>(restored.controller->getParamNormalized(static_cast<ParamID>(i))), values[i]) << i;
    }
    // The controller's view takes the same bytes; the processor's cells
    // change only through the component's own state.
    host::vst3::Vst3Instance view(bundle());
    const std::vector<uint8_t> fresh = view.getState();
    host::vst3::MemoryStream again(state);
    ASSERT_EQ(view.controller->setComponentState(&again), kResultOk);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(static_cast<float>(view.controller->getParamNormalized(static_cast<ParamID>(i))), values[i]) << i;
    }
    EXPECT_EQ(view.getState(), fresh);

    const Channels expected = renderVst2(custom(), 512);
    restored.start(kRate, 512);
    const Channels heard = restored.render(custom().frames, 512, [&](int64_t first, int32_t) {
        restored.setTransport(true, custom().tempo, ppqAt(custom(), first), first);
    });
    int channel = 0;
    const int64_t at = firstDifference(expected, heard, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

TEST(Vst3State, DamagedStreamsAreRefusedWhole) {
    const std::vector<uint8_t> good = stateOf(custom());
    ASSERT_GT(good.size(), 40u);

    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<uint8_t> badCount = good;
    badCount[8] = 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t failAfter;
    } cases[] = {{"empty", {}, SIZE_MAX},
                 {"wrong magic", badMagic, SIZE_MAX},
                 {"cut in the middle", truncated, SIZE_MAX},
                 {"more entries than bytes", badCount, SIZE_MAX},
                 {"a read that fails half way", good, good.size() / 2}};
    for (const auto& c : cases) {
        host::vst3::Vst3Instance target(bundle());
        const std::vector<uint8_t> before = target.getState();
        host::vst3::MemoryStream stream(c.bytes);
        stream.failAfter = c.failAfter;
        stream.largestRead = 5;
        EXPECT_EQ(target.component->setState(&stream), kResultFalse) << c.name;
        host::vst3::MemoryStream view(c.bytes);
        view.failAfter = c.failAfter;
        EXPECT_EQ(target.controller->setComponentState(&view), kResultFalse) << c.name;
        EXPECT_EQ(target.getState(), before) << c.name;
    }
}

// A stream that takes a few bytes a write, and one that refuses to take any.
TEST(Vst3State, SavesThroughStreamsThatTakeLittleOrNothing) {
    host::vst3::Vst3Instance instance(bundle());
    const std::vector<uint8_t> whole = instance.getState();
    struct Trickle final : host::vst3::HostOwned<IBStream> {
        tresult read(void*, int32_t, int32_t*) override { return kResultFalse; }
        tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override {
            if (full) return kResultFalse;
            const int32_t n = numBytes < 7 ? numBytes : 7;
            bytes.insert(bytes.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
            *numBytesWritten = n;
            return kResultOk;
        }
        tresult seek(int64_t, int32_t, int64_t*) override { return kNotImplemented; }
        tresult tell(int64_t*) override { return kNotImplemented; }
        std::vector<uint8_t> bytes;
        bool full = false;
    } trickle, full;
    full.full = true;
    EXPECT_EQ(instance.component->getState(&trickle), kResultOk);
    EXPECT_EQ(trickle.bytes, whole);
    EXPECT_EQ(instance.component->getState(&full), kResultFalse);
}

// Saves and restores on a host thread while the audio thread plays blocks
// with changes; every save is a whole chunk that restores.
TEST(Vst3State, HostThreadSavesWhileProcessing) {
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, 256);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int64_t position = 0;
        for (int block = 0; block < 2000; ++block) {
            instance.setTransport(true, 130.0, static_cast<double>(position) * 130.0 / (60.0 * kRate), position);
            instance.changes.add(static_cast<ParamID>(block % 16), block % 256, (block % 10) / 10.0);
            instance.processBlock(256);
            position += 256;
        }
        done = true;
    });
    int saves = 0;
    while (!done) {
        const std::vector<uint8_t> state = instance.getState();
        ASSERT_GT(state.size(), 12u);
        host::vst3::Vst3Instance other(bundle());
        ASSERT_EQ(other.setState(state), kResultOk);
        ASSERT_EQ(instance.setState(state), kResultOk);
        ++saves;
    }
    audio.join();
    EXPECT_GT(saves, 0);
}

}  // namespace

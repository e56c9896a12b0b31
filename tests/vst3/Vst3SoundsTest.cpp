// The factory sounds as a VST 3 host finds them: the root unit's program
// list, each sound selected through the program-change control as the
// VST 2.4 module loads its program file, the host told on the thread that
// selected it; and the controller's view kept apart from the processor's
// values, which only the blocks' change queues move.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Vst3Scenarios.h"
#include "core/SoundList.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

constexpr ParamID kLevel = 0;
constexpr ParamID kGhost = 2;
constexpr ParamID kTune = 1;

std::vector<mpc::Sound> listedSounds() {
    std::ifstream file(TUNDRIX_FACTORY_SOUNDS, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<mpc::Sound> sounds;
    std::string error;
    EXPECT_TRUE(mpc::parseSoundList(text, sounds, error)) << error;
    return sounds;
}

// The state chunk a sound's program file holds.
std::vector<uint8_t> programFileChunk(const std::string& name) {
    std::ifstream file(std::string(TUNDRIX_PRESETS_DIR) + "/" + name + ".fxp", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 60) return {};
    const uint32_t size =
        (uint32_t{bytes[56]} << 24) | (uint32_t{bytes[57]} << 16) | (uint32_t{bytes[58]} << 8) | uint32_t{bytes[59]};
    if (bytes.size() < 60 + size) return {};
    return std::vector<uint8_t>(bytes.begin() + 60, bytes.begin() + 60 + size);
}

std::string narrow(const char16* text) {
    std::string out;
    for (size_t i = 0; i < 128 && text[i] != 0; ++i) out += static_cast<char>(text[i]);
    return out;
}

// The control a host finds flagged as the program change.
ParamID programChange(IEditController* controller) {
    for (int32_t i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk && (info.flags & kIsProgramChange) != 0) return info.id;
    }
    ADD_FAILURE() << "no program-change control";
    return 0;
}

// A sound's value as hosts compute it, in single precision.
double soundValue(size_t sound, size_t count) {
    return static_cast<double>(static_cast<float>(sound) / static_cast<float>(count - 1));
}

TEST(Vst3Sounds, TheRootUnitListsTheFactorySoundsByName) {
    const std::vector<mpc::Sound> sounds = listedSounds();
    ASSERT_EQ(sounds.size(), 14u);
    host::vst3::Vst3Instance instance(bundle());
    IUnitInfo* units = instance.unitInfo;
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, unit.programListId);
    EXPECT_EQ(narrow(list.name), "Factory Sounds");
    ASSERT_EQ(list.programCount, 14);

    // The program-change control selects from the same list.
    const int32_t count = instance.controller->getParameterCount();
    ParameterInfo program{};
    ASSERT_EQ(instance.controller->getParameterInfo(count - 1, program), kResultOk);
    EXPECT_EQ(program.flags & (kIsProgramChange | kIsList | kCanAutomate | kIsHidden),
              kIsProgramChange | kIsList | kCanAutomate);
    EXPECT_EQ(program.stepCount, 13);
    EXPECT_EQ(program.unitId, kRootUnitId);
    for (size_t k = 0; k < sounds.size(); ++k) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, static_cast<int32_t>(k), name), kResultOk);
        EXPECT_EQ(narrow(name), sounds[k].name);
        String128 shown{};
        ASSERT_EQ(instance.controller->getParamStringByValue(program.id, soundValue(k, sounds.size()), shown),
                  kResultOk);
        EXPECT_EQ(narrow(shown), sounds[k].name);
        ParamValue back = -1.0;
        ASSERT_EQ(instance.controller->getParamValueByString(program.id, shown, back), kResultOk);
        EXPECT_EQ(instance.controller->normalizedParamToPlain(program.id, back), static_cast<double>(k));
    }
    String128 name{};
    for (const auto& [listId, index] : {std::pair{list.id, -1}, {list.id, 14}, {list.id + 1, 0}}) {
        EXPECT_EQ(units->getProgramName(listId, index, name), kInvalidArgument) << listId << " " << index;
    }
    EXPECT_EQ(units->getProgramName(list.id, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(units->getProgramListInfo(1, list), kInvalidArgument);
    EXPECT_EQ(units->getUnitInfo(1, unit), kInvalidArgument);
}

// Each sound selected in a block's queue, as a host selects it, leaves the
// values its program file holds and then plays as the VST 2.4 module does
// after loading that file; the controller, told of the selection, shows the
// same values.
TEST(Vst3Sounds, EachSoundPlaysAsTheVstModuleWithItsProgramFile) {
    const std::vector<mpc::Sound> sounds = listedSounds();
    constexpr int32_t kBlock = 512;
    constexpr int64_t kFrames = 3 * 44100;
    const double tempo = 126.0;
    auto ppq = [&](int64_t frame) { return static_cast<double>(frame) * tempo / (60.0 * kRate); };
    for (size_t k = 0; k < sounds.size(); ++k) {
        const std::vector<uint8_t> chunk = programFileChunk(sounds[k].name);
        ASSERT_FALSE(chunk.empty()) << sounds[k].name;

        host::ScriptedHost scripted;
        scripted.recordsRequests = false;
        host::Instance vst;
        vst.start(static_cast<float>(kRate), kBlock);
        ASSERT_EQ(vst.setChunk(chunk.data(), chunk.size(), true), 1);
        const Channels expected = vst.render(kFrames, kBlock, [&](int64_t first) {
            scripted.setTransport(true, tempo, ppq(first), static_cast<double>(first), kRate);
        });

        host::vst3::Vst3Instance instance(bundle());
        instance.start(kRate, kBlock);
        const ParamID program = programChange(instance.controller);
        instance.setParameter(program, soundValue(k, sounds.size()));
        const Channels heard = instance.render(
            kFrames, kBlock, [&](int64_t first, int32_t) { instance.setTransport(true, tempo, ppq(first), first); });
        EXPECT_EQ(processorValues(instance.component), stateValues(chunk)) << sounds[k].name;
        const std::vector<float> values = stateValues(chunk);
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(instance.controller->getParamNormalized(static_cast<ParamID>(i)), values[i])
                << sounds[k].name << ", parameter " << i;
        }
        int channel = 0;
        const int64_t at = firstDifference(expected, heard, channel);
        EXPECT_EQ(at, -1) << sounds[k].name << ": channel " << channel << " differs first at frame " << at;
        // The sounds but the last switch Ghost off: the main pair sounds.
        if (k + 1 < sounds.size()) {
            EXPECT_NE(*std::max_element(heard[0].begin(), heard[0].end()), 0.0f) << sounds[k].name;
        }
    }
}

// A selection from a host thread brings the controller's view in line at
// once; the processor, loading the sound where the queue has it, reports the
// values it set in that block's output changes, where hosts take them into
// their view. Nothing calls the host's handler: not the audio thread, and
// not the selecting call, inside which a host may hold the lock its handler
// takes.
TEST(Vst3Sounds, TheHostHearsOfASelectionFromTheBlockThatLoadsIt) {
    const std::vector<mpc::Sound> sounds = listedSounds();
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, 256);
    const ParamID program = programChange(instance.controller);
    std::thread ui([&] { instance.controller->setParamNormalized(program, soundValue(9, sounds.size())); });
    ui.join();
    const std::vector<float> values = stateValues(programFileChunk(sounds[9].name));
    ASSERT_FALSE(values.empty());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(instance.controller->getParamNormalized(static_cast<ParamID>(i)), values[i]) << i;
    }
    EXPECT_EQ(instance.controller->getParamNormalized(program), soundValue(9, sounds.size()));

    ASSERT_EQ(instance.processBlock(256), kResultOk);
    EXPECT_TRUE(instance.outputChanges.queues.empty());
    instance.changes.add(program, 77, soundValue(9, sounds.size()));
    ASSERT_EQ(instance.processBlock(256), kResultOk);
    ASSERT_EQ(instance.outputChanges.queues.size(), values.size());
    for (const host::vst3::ParamValueQueue& queue : instance.outputChanges.queues) {
        ASSERT_LT(queue.id, values.size());
        ASSERT_EQ(queue.points.size(), 1u) << queue.id;
        EXPECT_EQ(queue.points[0].offset, 77);
        EXPECT_EQ(queue.points[0].value, values[queue.id]) << queue.id;
    }
    EXPECT_TRUE(instance.handler.restarts().empty());
}

// Renders 40 blocks whose queues move Level and Tune at offsets inside
// each block; with a host thread writing the controller's view of the same
// parameters all the while, as a host updating its display does, and at
// least once before each block.
Channels renderWithQueues(bool hostWrites) {
    host::vst3::Vst3Instance instance(bundle());
    instance.start(kRate, 512);
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(0.0, 1.0);
        while (hostWrites && !done.load()) {
            instance.controller->setParamNormalized(kLevel, value(random));
            instance.controller->setParamNormalized(kTune, value(random));
            instance.controller->setParamNormalized(kGhost, 1.0);
            rounds.fetch_add(1);
        }
    });
    const Channels heard = instance.render(40 * 512, 512, [&](int64_t first, int32_t) {
        const int32_t block = static_cast<int32_t>(first / 512);
        const int seen = rounds.load();
        while (hostWrites && rounds.load() == seen) std::this_thread::yield();
        if (block == 0) instance.changes.add(kGhost, 0, 0.0);
        instance.changes.add(kLevel, 1 + (block * 37) % 511, (block % 7) / 7.0);
        instance.changes.add(kTune, 1 + (block * 91) % 511, (block % 5) / 5.0);
        if (block % 4 == 0) instance.events.addNoteOn((block * 13) % 512, 36, 1.0f);
    });
    done.store(true);
    writer.join();
    return heard;
}

TEST(Vst3Sounds, TheControllersViewLeavesTheQueuedValuesAlone) {
    const Channels queued = renderWithQueues(false);
    EXPECT_NE(*std::max_element(queued[0].begin(), queued[0].end()), 0.0f);
    const Channels withHost = renderWithQueues(true);
    int channel = 0;
    const int64_t at = firstDifference(queued, withHost, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

}  // namespace

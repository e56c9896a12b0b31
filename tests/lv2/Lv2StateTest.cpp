// The LV2 state: the same chunk as the VST module's effGetChunk, refused whole
// when damaged, and a restore that an LV2 host follows with the port values
// leaves every parameter as restored, bit for bit.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "LilvHost.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/ModuleHost.h"

namespace {

constexpr double kRate = 48000.0;

uint32_t chunkType() {
    return lv2host::World::shared().urids().map(LV2_ATOM__Chunk);
}

std::vector<uint8_t> saved(lv2host::Plugin& plugin) {
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    EXPECT_EQ(plugin.saveChunk(bytes, type), LV2_STATE_SUCCESS);
    EXPECT_EQ(type, chunkType());
    return bytes;
}

// A VST instance with a random normalised value in every parameter: values
// that the plain value alone would not give back exactly.
struct VstState {
    std::vector<uint8_t> chunk;
    std::vector<float> plain;
};

VstState randomVstState(host::Instance& vst, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t k = 0; k < tundrix::kNumParams; ++k) vst.setParameter(k, unit(random));
    // A hit that the comparison below can hear: Ghost off, no clock.
    vst.setParameter(tundrix::kGhost, 0.0f);
    vst.setParameter(tundrix::kClock, 0.0f);
    vst.setParameter(tundrix::kAudition, 0.0f);
    return {vst.getChunk(false), vst.plainValues()};
}

TEST(Lv2State, SavesTheSameChunkAsTheVstModule) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const VstState state = randomVstState(vst, 7);
    lv2host::Plugin lv2(kRate);
    for (uint32_t k = 0; k < lv2.numControls(); ++k) lv2.control(k) = state.plain[k];
    lv2.activate();
    lv2.run(64);
    // The ports carry plain values, so the chunk is that of a VST instance
    // given the same plain values as text.
    host::Instance viaPlain;
    const host::Descriptor description = viaPlain.describe();
    for (int32_t k = 0; k < tundrix::kNumParams; ++k) {
        const size_t i = static_cast<size_t>(k);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(state.plain[i]));
        const host::ParameterInfo& info = description.params[i];
        viaPlain.setParameterText(k, info.isChoice() ? info.choices[static_cast<size_t>(state.plain[i])] : text);
    }
    EXPECT_EQ(saved(lv2), viaPlain.getChunk(false));
}

TEST(Lv2State, RestoredChunkHoldsAgainstTheHostsPortValues) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const VstState state = randomVstState(vst, 11);
    lv2host::Plugin lv2(kRate);
    // As a host reopens a session: the port values it kept, then the state.
    for (uint32_t k = 0; k < lv2.numControls(); ++k) lv2.control(k) = state.plain[k];
    ASSERT_EQ(lv2.restoreChunk(state.chunk, chunkType()), LV2_STATE_SUCCESS);
    lv2.activate();
    lv2.run(32);
    lv2.run(32);
    EXPECT_EQ(saved(lv2), state.chunk);

    // And it sounds as the VST module restored with the same values.
    vst.start(static_cast<float>(kRate), 512);
    std::vector<std::vector<float>> heard(4);
    mpc::VstMidiEvent noteOn = {};
    noteOn.type = mpc::kVstMidiType;
    noteOn.byteSize = sizeof noteOn;
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 36;
    noteOn.midiData[2] = 100;
    const std::vector<mpc::VstMidiEvent> note = {noteOn};
    std::vector<lv2host::MidiEvent> lv2Note = {{0, {0x90, 36, 100}}};
    for (int block = 0; block < 40; ++block) {
        if (block == 1) vst.sendMidi(note);
        vst.processBlock(512);
        lv2.run(512, block == 1 ? lv2Note : std::vector<lv2host::MidiEvent>{});
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(std::memcmp(vst.outputs[c].data(), lv2.outputs()[c].data(), 512 * sizeof(float)), 0)
                << "block " << block << " channel " << c;
        }
    }
}

TEST(Lv2State, RoundTripsThroughLilvIntoAFreshInstance) {
    lv2host::Plugin first(kRate);
    std::mt19937 random(3);
    for (uint32_t k = 0; k < first.numControls(); ++k) {
        first.control(k) = std::uniform_real_distribution<float>(0.0f, 1.0f)(random) * 10.0f;
    }
    first.control("release") = 333.3f;
    first.activate();
    first.run(64);
    const std::vector<uint8_t> before = saved(first);
    const std::string turtle = first.saveState();

    lv2host::Plugin second(kRate);
    second.restoreState(turtle);
    second.activate();
    second.run(64);
    EXPECT_EQ(saved(second), before);
    for (uint32_t k = 0; k < first.numControls(); ++k) EXPECT_EQ(second.control(k), first.control(k)) << k;
}

// A state as lilv saves it names the plug-in's state key, which the bundle
// describes: the bundle check validates the two together.
TEST(Lv2State, ASavedStateValidatesWithTheBundle) {
    lv2host::Plugin plugin(kRate);
    plugin.activate();
    plugin.run(64);
    char path[] = "/tmp/tundrix-state-XXXXXX.ttl";
    const int file = mkstemps(path, 4);
    ASSERT_GE(file, 0);
    close(file);
    // lilv writes the chunk's base64 in lines of 76, which the validator's
    // base64 pattern does not allow: the lines are joined first.
    std::string turtle = plugin.saveState();
    const size_t open = turtle.find("\"\"\"");
    const size_t close = turtle.find("\"\"\"", open + 3);
    ASSERT_NE(close, std::string::npos) << turtle;
    for (size_t n = close; n > open; --n) {
        if (turtle[n] == '\n') turtle.erase(n, 1);
    }
    std::ofstream(path) << turtle;
    const std::string command = std::string(TUNDRIX_SOURCE_DIR "/tests/lv2/validate-bundle.sh ") + TUNDRIX_LV2_BUNDLE +
                                " " + TUNDRIX_LV2_URI + " " + path + " > " + path + ".log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(std::string(path) + ".log");
    const std::string report((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    std::remove(path);
    std::remove((std::string(path) + ".log").c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << report;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
}

TEST(Lv2State, DamagedChunksAreRefusedWhole) {
    lv2host::Plugin lv2(kRate);
    lv2.control("level") = 3.0f;
    lv2.activate();
    lv2.run(16);
    const std::vector<uint8_t> good = saved(lv2);

    host::ScriptedHost scripted;
    host::Instance vst;
    vst.setParameter(tundrix::kLevel, 0.1f);
    const std::vector<uint8_t> other = vst.getChunk(false);
    ASSERT_NE(other, good);
    auto cut = [&other](size_t size) { return std::vector<uint8_t>(other.begin(), other.begin() + size); };
    std::vector<uint8_t> wrongMagic = other;
    wrongMagic[3] = 'Q';
    std::vector<uint8_t> longExtra = other;
    longExtra[other.size() - 4] = 9;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t type;
    } cases[] = {
        {"cut inside an entry", cut(40), chunkType()},
        {"wrong magic", wrongMagic, chunkType()},
        {"11 bytes", cut(11), chunkType()},
        {"last entry cut short", cut(other.size() - 6), chunkType()},
        {"extra size beyond the bytes", longExtra, chunkType()},
        {"not a chunk", other, lv2host::World::shared().urids().map(LV2_ATOM__String)},
    };
    for (const auto& c : cases) {
        EXPECT_NE(lv2.restoreChunk(c.bytes, c.type), LV2_STATE_SUCCESS) << c.what;
        lv2.run(16);
        EXPECT_EQ(saved(lv2), good) << c.what;
    }
    EXPECT_EQ(lv2.restoreChunk(other, chunkType()), LV2_STATE_SUCCESS);
    EXPECT_EQ(saved(lv2), other);
}

}  // namespace

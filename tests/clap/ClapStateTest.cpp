// The CLAP state: the VST 2.4 module's chunk bytes, through streams that
// move 1, 17 or 23 bytes a call giving the same bytes; damaged, empty and
// random data refused whole; a stream that fails or stalls ends the call;
// the host told to rescan values after a load; and the same state loaded
// into the VST 2.4 and VST 3 builds and back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "ClapScenarios.h"
#include "tools/host/Vst3Instance.h"

namespace {

using namespace claptest;
using namespace host::clapabi;
using host::clap::ClapInstance;

// The static copy keeps the returned reference valid after the list it came from is gone.
const Scenario& custom() {
    static const Scenario scenario = referenceScenarios()[11];
    return scenario;
}

// A CLAP instance with a random plain value in every parameter.
std::vector<uint8_t> randomState(uint32_t seed) {
    ClapInstance clap(clapModule());
    // The generator's sequence is fixed by the standard but the distribution's results are not, so
    // the tests compare states with one another and not with stored bytes.
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < clap.paramCount(); ++i) {
        const clap_param_info_t info = clap.paramInfo(i);
        std::uniform_real_distribution<double> in(info.min_value, info.max_value);
        clap.events.addParam(0, i, in(random));
    }
    // Hands over the queued values without processing a block, so the save that follows sees them.
    clap.flush();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(clap.saveState(bytes));
    return bytes;
}

TEST(ClapState, SmallStreamsGiveTheSameBytes) {
    const std::vector<uint8_t> state = randomState(7);
    // Fixes the size of a state. At 17 bytes a call it takes 29 calls, the last moving 11 bytes;
    // 4096 is larger than the state, so that case can move it in one.
    ASSERT_EQ(state.size(), 487u);
    for (const uint64_t writes : {1u, 17u, 23u, 4096u}) {
        for (const uint64_t reads : {1u, 17u, 23u, 4096u}) {
            ClapInstance saving(clapModule());
            ASSERT_TRUE(saving.loadState(state));
            std::vector<uint8_t> written;
            ASSERT_TRUE(saving.saveState(written, writes));
            ClapInstance loading(clapModule());
            // Taken after construction, so the check counts this load alone.
            const int rescans = loading.rescans;
            ASSERT_TRUE(loading.loadState(written, reads)) << writes << "/" << reads;
            EXPECT_EQ(loading.rescans, rescans + 1) << "the host hears of the new values";
            std::vector<uint8_t> again;
            // Saving from the second instance shows that the bytes were really applied, not just
            // accepted.
            ASSERT_TRUE(loading.saveState(again, 23));
            EXPECT_EQ(again, state) << "written " << writes << " bytes a call, read " << reads;
        }
    }
}

TEST(ClapState, DamagedDataIsRefusedWhole) {
    const std::vector<uint8_t> good = randomState(11);
    // The damaged cases are cut from a state unlike the loaded one, so a load that applied part of
    // its data before refusing would show up in the next save.
    const std::vector<uint8_t> other = randomState(12);
    std::vector<uint8_t> noise(1 << 20);
    std::mt19937 random(5);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> badMagic = other;
    badMagic[1] = 'Q';
    std::vector<uint8_t> withNoise = other;
    // The first 100 bytes stay as they were and the noise follows, so the damage is met only after
    // a valid beginning.
    withNoise.insert(withNoise.begin() + 100, noise.begin(), noise.begin() + 5000);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"1 MiB of noise", noise},
        {"a wrong magic", badMagic},
        {"cut inside an entry", std::vector<uint8_t>(other.begin(), other.begin() + 200)},
        {"noise inside", withNoise},
        {"more than any state", std::vector<uint8_t>(17 * 1024 * 1024, 'M')},
    };
    // Loaded once and not again between the cases: each refusal must leave the state as it was for
    // the next one.
    ClapInstance clap(clapModule());
    ASSERT_TRUE(clap.loadState(good));
    const int rescans = clap.rescans;
    for (const auto& c : cases) {
        EXPECT_FALSE(clap.loadState(c.bytes, 17)) << c.what;
        std::vector<uint8_t> now;
        ASSERT_TRUE(clap.saveState(now));
        EXPECT_EQ(now, good) << c.what;
    }
    // The refused loads must not tell the host of new values.
    EXPECT_EQ(clap.rescans, rescans);
    // After the refusals the same instance still takes a good state, here a byte at a time.
    EXPECT_TRUE(clap.loadState(other, 1));
    std::vector<uint8_t> now;
    ASSERT_TRUE(clap.saveState(now));
    EXPECT_EQ(now, other);
}

TEST(ClapState, StreamsThatFailOrStallEndTheCall) {
    ClapInstance clap(clapModule());
    // The calls go straight to the extension with hand-made streams, since these must misbehave in
    // ways a working stream does not.
    const auto* state = clap.extension<clap_plugin_state_t>("clap.state");
    const clap_ostream_t failing{nullptr, [](const clap_ostream_t*, const void*, uint64_t) -> int64_t { return -1; }};
    EXPECT_FALSE(state->save(clap.plugin, &failing));
    // Zero bytes written is no progress; a save that simply tried again would never return.
    const clap_ostream_t stalling{nullptr, [](const clap_ostream_t*, const void*, uint64_t) -> int64_t { return 0; }};
    EXPECT_FALSE(state->save(clap.plugin, &stalling));
    // Claims one byte more than it was offered. Adding that to a position unchecked would carry it
    // past the end of the data.
    const clap_ostream_t boasting{
        nullptr, [](const clap_ostream_t*, const void*, uint64_t n) -> int64_t { return static_cast<int64_t>(n) + 1; }};
    EXPECT_FALSE(state->save(clap.plugin, &boasting));
    // Only a negative result is tried for reading, because a read of zero means the end of the
    // stream in CLAP.
    const clap_istream_t erring{nullptr, [](const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; }};
    EXPECT_FALSE(state->load(clap.plugin, &erring));
    // A stream without its function must be refused before the call is made.
    const clap_ostream_t noWrite{nullptr, nullptr};
    EXPECT_FALSE(state->save(clap.plugin, &noWrite));
    const clap_istream_t noRead{nullptr, nullptr};
    EXPECT_FALSE(state->load(clap.plugin, &noRead));
}

TEST(ClapState, TheVstModulesChunkBothWays) {
    const std::vector<PlainSetting> settings = plainSettings(custom());
    host::ScriptedHost scripted;
    host::Instance vst;
    ClapInstance clap(clapModule());
    for (const PlainSetting& s : settings) clap.events.addParam(0, s.index, s.plain);
    clap.flush();
    std::vector<uint8_t> state;
    ASSERT_TRUE(clap.saveState(state));

    // CLAP into VST 2.4 and out again.
    ASSERT_EQ(vst.setChunk(state.data(), state.size(), false), 1);
    EXPECT_EQ(vst.getChunk(false), state);
    // A VST 2.4 chunk of other values into CLAP.
    host::Instance other;
    // VST 2.4 parameters run from 0 to 1, unlike the plain values queued for CLAP above.
    other.setParameter(0, 0.3f);
    other.setParameter(14, 0.9f);
    const std::vector<uint8_t> vstChunk = other.getChunk(false);
    ClapInstance fromVst(clapModule());
    ASSERT_TRUE(fromVst.loadState(vstChunk, 23));
    std::vector<uint8_t> back;
    ASSERT_TRUE(fromVst.saveState(back));
    EXPECT_EQ(back, vstChunk);

    // CLAP into VST 3 and out again.
    host::vst3::Vst3Module bundle(TUNDRIX_VST3_BUNDLE);
    host::vst3::Vst3Instance vst3(bundle);
    ASSERT_EQ(vst3.setState(state), host::vst3::kResultOk);
    EXPECT_EQ(vst3.getState(), state);
    ClapInstance fromVst3(clapModule());
    ASSERT_TRUE(fromVst3.loadState(vst3.getState(), 17));
    ASSERT_TRUE(fromVst3.saveState(back));
    EXPECT_EQ(back, state);

    // And a restored instance sounds as the VST 2.4 module does.
    const std::vector<int32_t> sizes = blockSizes(custom().frames, 512);
    const Channels expected = renderVst2(custom(), sizes, Given::BeforeStart);  // a scripted host of its own
    ASSERT_TRUE(fromVst3.start(kRate, 512));
    // The callback sets the transport for each block and queues no notes, so the scenario chosen
    // in custom() has to be one that plays with the transport and needs no notes.
    const Channels heard = fromVst3.render(custom().frames, 512, [&](int64_t first, int32_t) {
        fromVst3.hasTransport = true;
        fromVst3.transport = host::clap::transportAt(true, custom().tempo, exactPpq(custom(), first), first / kRate);
    });
    int channel = 0;
    // A result of -1 means that no sample differs.
    const int64_t at = firstDifference(expected, heard, channel);
    EXPECT_EQ(at, -1) << "channel " << channel << " differs first at frame " << at;
}

// The main thread saves and loads while the audio thread plays: every saved
// state is whole and loads again, and the audio stays finite.
TEST(ClapState, MainThreadSavesAndLoadsWhileProcessing) {
    ClapInstance clap(clapModule());
    ASSERT_TRUE(clap.start(48000.0, 256));
    const std::vector<uint8_t> states[2] = {randomState(21), randomState(22)};
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // Not atomic: the audio thread alone writes it while running, and the main thread reads it
    // after join, which orders the two.
    bool finite = true;
    std::thread audio([&] {
        while (!done.load()) {
            // A new note in each block keeps the instrument sounding while its state changes.
            clap.events.addNoteOn(0, 36, 1.0);
            clap.processBlock(256);
            for (int c = 0; c < 4; ++c) {
                for (const float sample : clap.outputs[c]) finite = finite && std::isfinite(sample);
            }
            blocks.fetch_add(1);
        }
    });
    // Runs for at least 200 rounds and until 100 blocks were processed, so a slow start of the
    // audio thread cannot leave the two without overlap.
    for (int k = 0; k < 200 || blocks.load() < 100; ++k) {
        std::vector<uint8_t> saved;
        ASSERT_TRUE(clap.saveState(saved, 23));
        ASSERT_EQ(saved.size(), 487u);
        // Rounds 0, 3 and 6 load back what was just saved; round 1 loads the second state, 2 and 4
        // the first, 5 the second, so the values keep changing.
        ASSERT_TRUE(clap.loadState(k % 3 == 0 ? saved : states[k % 2], 17));
    }
    // Must come before join, as the audio loop ends only on this flag.
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite);
}

}  // namespace

// Fixed scenarios rendered for several seconds; the bits of all four outputs
// are hashed and compared with recorded values. The audio depends only on
// exact single- and double-precision arithmetic, so every build and platform
// must give these hashes.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RenderHarness.h"
#include "instrument/TUNDRIX.h"

namespace {

using namespace tundrix;

// Renders a list of fixed scenarios and reduces each to one 64-bit hash of its output. scenarios()
// supplies the settings, transport and notes; renderHash() applies them to a new plug-in, renders
// block by block and feeds the samples to Fnv1a64. One test compares the results with the recorded
// table by position, so the list and the table must keep the same order. The other renders the
// same list in several block sizes and expects the hash of the 512-frame render. Samples are
// hashed frame by frame across the channels, which keeps the hash itself independent of the block
// size.
constexpr double kRate = 44100.0;

// The 64-bit FNV-1a hash, starting from its standard offset basis. It works on bits, not values,
// so 0.0 and -0.0 give different hashes and a difference in a sample's last bit counts.
struct Fnv1a64 {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(float sample) {
        uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            // Shifting takes the low byte first whatever the machine's byte order: 1.0f, bits
            // 0x3F800000, goes in as 00, 00, 80, 3F. The exclusive or must come before the
            // multiplication, which wraps modulo 2^64.
            value ^= (bits >> (8 * byte)) & 0xFFu;
            value *= 0x100000001b3ull;
        }
    }
};

// One render: setUp runs once on a new plug-in before the first block, and transport gives the
// state at frame 0. frames is the whole length, so 4 * 44100 is four seconds at kRate.
struct Scenario {
    const char* name;
    std::function<void(TUNDRIX&)> setUp;
    render_harness::Transport transport;
    int64_t frames;
    std::vector<mpc::MidiMessage> notes;  // frames from the start
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    list.push_back({"defaults, host at 120 BPM", [](TUNDRIX&) {}, {true, true, 120.0, 0.0}, 4 * 44100, {}});
    // The transport is left at its defaults, stopped and without a position, so the two notes are
    // the events sent: one at frame 0, one at frame 70000, about 1.6 seconds in. All these entries
    // share a name; the index printed on failure tells them apart.
    for (int model = 0; model < kNumKickModels; ++model) {
        list.push_back({"model",
                        [model](TUNDRIX& p) {
                            p.setParameterPlain(kKick, static_cast<float>(model));
                            p.setParameterPlain(kGhost, 0.0f);
                            p.setParameterPlain(kClock, 0.0f);
                        },
                        {},
                        3 * 44100,
                        {render_harness::noteOn(0, 127), render_harness::noteOn(70000, 80)}});
    }
    list.push_back({"Custom 16 with swing",
                    [](TUNDRIX& p) {
                        p.setParameterPlain(kPattern, 4.0f);
                        p.setParameterPlain(kGhost, 0.0f);
                        p.setParameterPlain(kSwing, 66.0f);
                        for (int s = 0; s < kNumSteps; ++s) {
                            // Steps count from 0 here, so s == 15 is the sixteenth.
                            const bool on = s == 0 || s == 1 || s == 6 || s == 10 || s == 15;
                            p.setParameterPlain(static_cast<Param>(kStep1 + s), on ? 1.0f : 0.0f);
                        }
                        p.setParameterPlain(kTune, -3.5f);
                        p.setParameterPlain(kKick, 5.0f);
                    },
                    {true, true, 126.0, -0.5},
                    4 * 44100,
                    {}});
    list.push_back({"loud limiter",
                    [](TUNDRIX& p) {
                        p.setParameterPlain(kGhost, 0.0f);
                        p.setParameterPlain(kKick, 8.0f);
                        p.setParameterPlain(kLevel, 6.0f);
                        p.setParameterPlain(kDrive, 100.0f);
                        p.setParameterPlain(kClick, 100.0f);
                        p.setParameterPlain(kThreshold, -24.0f);
                        p.setParameterPlain(kCeiling, -0.5f);
                        p.setParameterPlain(kRelease, 10.0f);
                        p.setParameterPlain(kPattern, 3.0f);
                    },
                    {true, true, 140.0, 0.0},
                    3 * 44100,
                    {}});
    list.push_back({"pulse key",
                    [](TUNDRIX& p) {
                        // Kind 1 puts the pulse on the key outputs, as usePulseKey() in the
                        // harness does.
                        p.setParameterPlain(kKeyKind, 1.0f);
                        p.setParameterPlain(kKeyLevel, -3.0f);
                        p.setParameterPlain(kPattern, 1.0f);
                        p.setParameterPlain(kDecay, 180.0f);
                    },
                    {true, true, 150.0, 0.0},
                    3 * 44100,
                    {}});
    return list;
}

// The hash of the four outputs, interleaved sample by sample.
uint64_t renderHash(const Scenario& scenario, int32_t blockSize) {
    TUNDRIX plugin;
    scenario.setUp(plugin);
    render_harness::Transport transport = scenario.transport;
    // Kept so that each block's position is computed from the start. Adding up block lengths would
    // round differently for each block size and could change the hash.
    const double startPpq = transport.ppqPosition;
    std::vector<float> channels[4];
    float* pointers[4];
    for (int c = 0; c < 4; ++c) {
        channels[c].resize(static_cast<size_t>(blockSize));
        pointers[c] = channels[c].data();
    }
    std::vector<mpc::MidiMessage> blockEvents;
    Fnv1a64 hash;
    for (int64_t start = 0; start < scenario.frames; start += blockSize) {
        // The last block may be short: 132300 frames in blocks of 512 leave 204. Only these n
        // frames are rendered and hashed, though the buffers hold blockSize.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockSize, scenario.frames - start));
        blockEvents.clear();
        for (mpc::MidiMessage event : scenario.notes) {
            // The range excludes its end, so a note on a block border goes to the later block
            // only. With 512 frames the note at 70000 falls in the block starting at 69632 and
            // becomes frame 368.
            if (event.frame < start || event.frame >= start + n) continue;
            event.frame -= static_cast<int32_t>(start);
            blockEvents.push_back(event);
        }
        // Position in quarter notes: at 120 BPM, frame 22050 is one past startPpq. A stopped
        // transport keeps its starting position.
        if (transport.playing) transport.ppqPosition = startPpq + start * transport.tempo / (60.0 * kRate);
        render_harness::renderBlock(plugin, n, transport, blockEvents, pointers, 4);
        for (int32_t j = 0; j < n; ++j) {
            for (int c = 0; c < 4; ++c) hash.add(channels[c][static_cast<size_t>(j)]);
        }
    }
    return hash.value;
}

// Scenario order as in scenarios(): defaults, models 0..9, Custom 16 with
// swing, loud limiter, pulse key.
//
// Only a change meant to alter the sound moves these. To record the new
// values, run
//     build/release/tests/unit_tests --gtest_filter=ReferenceRender.HashesMatchTheRecordedTable
// which fails and prints the rendered table; paste it here, then check that
// tools/test-arm gives the same table on ARM and say in the commit which
// scenarios changed and why.
const uint64_t kReferenceHashes[] = {
    0x96644932f1d4ca35ull, 0xae96b9e1154302cdull, 0xe8b4ff4320be9d41ull, 0x17fe5056fcfaf3e1ull, 0x5e2db3f16e1cf541ull,
    0x6d2d58e2a8492fc5ull, 0xcf584813571e8e99ull, 0xfabd2f3f9c9264cdull, 0x9aab1fefbe404975ull, 0x5b0f28044a5760d1ull,
    0x75bdeac130523989ull, 0x1bc2a24f2e7de255ull, 0x030e83e7857a82bdull, 0xcf5e90cc77d880b5ull,
};

TEST(ReferenceRender, HashesMatchTheRecordedTable) {
    const std::vector<Scenario> list = scenarios();
    // Ends the test on a length mismatch, since the loop indexes the table with the list's
    // positions.
    ASSERT_EQ(std::size(kReferenceHashes), list.size());
    std::string table;
    for (size_t k = 0; k < list.size(); ++k) {
        const uint64_t hash = renderHash(list[k], 512);
        char line[64];
        // Padded to 16 digits, so a hash with leading zeros prints in the table's own form.
        std::snprintf(line, sizeof line, "    0x%016" PRIx64 "ull,\n", hash);
        table += line;
        EXPECT_EQ(hash, kReferenceHashes[k]) << list[k].name << " " << k;
    }
    // Printed after the loop, whose expectations do not stop the test, so the table is complete
    // even when the first scenario differs.
    if (::testing::Test::HasFailure()) std::printf("rendered hashes:\n%s", table.c_str());
}

TEST(ReferenceRender, EveryBlockSizeGivesTheSameHashes) {
    const std::vector<Scenario> list = scenarios();
    for (size_t k = 0; k < list.size(); ++k) {
        // Rendered here rather than taken from the table, so this test does not depend on the
        // recorded values being current.
        const uint64_t reference = renderHash(list[k], 512);
        // One frame per block, the sizes on and around 64, one that is no power of two, and one
        // well above the reference's 512.
        for (int32_t blockSize : {1, 63, 64, 65, 100, 4096}) {
            EXPECT_EQ(renderHash(list[k], blockSize), reference) << list[k].name << " " << k << " block " << blockSize;
        }
    }
}

}  // namespace

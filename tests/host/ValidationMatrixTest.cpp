// The module across the sample rates and block sizes hosts use: random
// note-ons, a transport that plays and stops, random parameter changes every
// 32 samples, and blocks larger than the size announced. Every output stays
// finite and never subnormal, falls to exactly 0 once the last hit has died
// away, survives mains off and on, and gives a saved chunk back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tools/host/EventList.h"
#include "tools/host/ModuleHost.h"

namespace {

using namespace mpc;
using host::Instance;
using host::ScriptedHost;

constexpr int32_t kNumParams = tundrix::kNumParams;

struct Playing {
    Instance& instance;
    ScriptedHost& host;
    double rate;
    int64_t position = 0;
    bool rolling = false;
    int64_t badSamples = 0;  // non-finite or subnormal
    int64_t soundingSamples = 0;

    // One block of n frames; true when every output sample of it is 0.
    bool block(int32_t n) {
        host.setTransport(rolling, 120.0, static_cast<double>(position) / rate * 2.0, static_cast<double>(position),
                          rate);
        instance.processBlock(n);
        position += n;
        bool silent = true;
        for (const auto& channel : instance.outputs) {
            for (float x : channel) {
                if (!std::isfinite(x) || (x != 0.0f && std::fabs(x) < FLT_MIN)) ++badSamples;
                if (x != 0.0f) {
                    silent = false;
                    ++soundingSamples;
                }
            }
        }
        return silent;
    }
};

VstMidiEvent noteOn(int32_t frame, int key, int velocity) {
    return host::midiEvent(frame, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity));
}

void randomise(Instance& instance, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t p = 0; p < kNumParams; ++p) instance.setParameter(p, unit(random));
}

class ValidationMatrix : public testing::TestWithParam<std::tuple<double, int32_t>> {};

TEST_P(ValidationMatrix, FiniteNeverSubnormalSilentAfterTheLastHitAndRestorable) {
    const double rate = std::get<0>(GetParam());
    const int32_t blockSize = std::get<1>(GetParam());
    ScriptedHost host;
    host.recordsRequests = false;
    Instance instance;
    ASSERT_NE(instance.effect, nullptr);
    instance.start(static_cast<float>(rate), blockSize);
    instance.setParameter(tundrix::kGhost, 0.0f);
    std::mt19937 random(static_cast<uint32_t>(rate) + static_cast<uint32_t>(blockSize));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Playing play{instance, host, rate};

    // A quarter of a second (24 blocks at least) of random play; every fourth
    // block is twice the announced size.
    const int64_t played = std::max(static_cast<int64_t>(rate / 4), int64_t{24} * blockSize);
    int64_t sinceChange = 0;
    for (int k = 0; play.position < played; ++k) {
        const int32_t n = k % 4 == 3 ? 2 * blockSize : blockSize;
        if (sinceChange >= 32) {
            instance.setParameter(static_cast<int32_t>(random() % kNumParams), unit(random));
            instance.setParameter(tundrix::kGhost, 0.0f);
            sinceChange = 0;
        }
        if (k % 4 == 0 || random() % 8 == 0)
            instance.sendMidi({noteOn(static_cast<int32_t>(random() % n), 36, 1 + random() % 127)});
        if (random() % 16 == 0) play.rolling = !play.rolling;
        play.block(n);
        sinceChange += n;
    }

    ASSERT_GT(play.soundingSamples, 0) << "the random play made no sound";

    // Nothing starts a hit any more: all outputs reach exactly 0 and stay there.
    instance.setParameter(tundrix::kClock, 0.0f);
    instance.setParameter(tundrix::kAudition, 0.0f);
    play.rolling = false;
    const auto quiet = static_cast<int64_t>(rate / 20);
    const int64_t giveUp = play.position + static_cast<int64_t>(rate * 5);
    int64_t silentFor = 0;
    while (silentFor < quiet && play.position < giveUp) silentFor = play.block(blockSize) ? silentFor + blockSize : 0;
    EXPECT_GE(silentFor, quiet) << "the outputs do not fall to exactly 0 within 5 s";
    EXPECT_EQ(play.badSamples, 0) << "non-finite or subnormal output samples";

    // Randomise, save, randomise again, restore: the saved chunk comes back.
    randomise(instance, random);
    const std::vector<uint8_t> saved = instance.getChunk(false);
    randomise(instance, random);
    ASSERT_EQ(instance.setChunk(saved.data(), saved.size(), false), 1);
    EXPECT_EQ(instance.getChunk(false), saved);

    // Mains off and on three times, then a note still sounds.
    for (int k = 0; k < 3; ++k) {
        instance.call(effMainsChanged, 0, 0);
        instance.call(effMainsChanged, 0, 1);
    }
    instance.setParameter(tundrix::kGhost, 0.0f);
    instance.sendMidi({noteOn(0, 36, 127)});
    bool sounded = false;
    for (int64_t end = play.position + static_cast<int64_t>(rate / 10); play.position < end;)
        sounded = !play.block(blockSize) || sounded;
    EXPECT_TRUE(sounded) << "no sound after mains off and on";
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, ValidationMatrix,
                         testing::Combine(testing::Values(22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                                          testing::Values(1, 32, 64, 100, 512, 4096)),
                         [](const testing::TestParamInfo<ValidationMatrix::ParamType>& info) {
                             return std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz_" +
                                    std::to_string(std::get<1>(info.param)) + "frames";
                         });

}  // namespace

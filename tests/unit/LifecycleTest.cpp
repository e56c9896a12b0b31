// Construction defaults, preparation and the reset hand-over.

#include <gtest/gtest.h>

#include <string>

#include "core/Plugin.h"

namespace {

// Checks when a plugin's prepare and reset hooks run as the host-side calls startBlock, activate,
// setSampleRate, setMaxBlockSize and requestReset arrive. The recording subclass counts both
// hooks, keeps the last arguments of prepare and appends a letter per call, so a test can check
// order as well as number. Each test builds its own plugin, so no state passes between them.
class CountingPlugin : public mpc::Plugin {
public:
    void prepare(double rate, int32_t maxBlock) override {
        ++prepares;
        calls += 'P';
        preparedRate = rate;
        preparedBlock = maxBlock;
    }
    void reset() override {
        ++resets;
        calls += 'R';
    }
    void process(const mpc::ProcessContext&) override {}

    int prepares = 0;
    int resets = 0;
    double preparedRate = 0.0;
    int32_t preparedBlock = 0;
    std::string calls;  // 'P' for each prepare, 'R' for each reset, in order
};

TEST(Lifecycle, ConstructionDefaults) {
    CountingPlugin plugin;
    EXPECT_EQ(plugin.notifyHost, nullptr);
    EXPECT_EQ(plugin.noticeContext, nullptr);
    EXPECT_FALSE(plugin.isPrepared());
    EXPECT_FALSE(plugin.resetRequested());
    EXPECT_EQ(plugin.maxBlockSize(), 128);
    EXPECT_EQ(plugin.sampleRate(), 44100.0);
    EXPECT_EQ(plugin.currentProgram, 0);
    EXPECT_EQ(plugin.tailSize, 0);
    EXPECT_FALSE(plugin.receivesMidi);
    EXPECT_FALSE(plugin.sendsMidi);
    EXPECT_EQ(plugin.numMidiOut, 0);
    for (int32_t role : {plugin.keepParam1, plugin.mpeEnabledParam, plugin.mpeZoneParam, plugin.mpeMemberChannelsParam,
                         plugin.mpePitchBendRangeParam, plugin.keepParam2}) {
        EXPECT_EQ(role, -1);
    }
    for (int32_t role : plugin.reservedRoles) EXPECT_EQ(role, -1);
    // Both counters only ever go up, so a zero sum means construction called neither hook.
    EXPECT_EQ(plugin.prepares + plugin.resets, 0);
}

TEST(Lifecycle, FirstBlockPreparesWithoutReset) {
    CountingPlugin plugin;
    plugin.startBlock(64);
    EXPECT_EQ(plugin.prepares, 1);
    EXPECT_EQ(plugin.resets, 0);
    EXPECT_EQ(plugin.preparedRate, 44100.0);
    // prepare gets the maximum block size, still the default 128, and not the 64 samples of this
    // block.
    EXPECT_EQ(plugin.preparedBlock, 128);
    EXPECT_TRUE(plugin.isPrepared());
}

TEST(Lifecycle, NewSampleRatePreparesOnceOnTheNextBlock) {
    CountingPlugin plugin;
    plugin.startBlock(64);
    // 48000 is exact in float, so the widened value can be compared for equality below.
    plugin.setSampleRate(static_cast<double>(48000.0f));
    plugin.startBlock(64);
    plugin.startBlock(64);
    EXPECT_EQ(plugin.prepares, 2);
    EXPECT_EQ(plugin.preparedRate, 48000.0);
}

TEST(Lifecycle, BlockSizeZeroTakesTheBlockLength) {
    CountingPlugin plugin;
    plugin.setMaxBlockSize(0);
    plugin.startBlock(256);
    EXPECT_EQ(plugin.preparedBlock, 256);
    EXPECT_EQ(plugin.maxBlockSize(), 256);
}

TEST(Lifecycle, LongerBlockGrowsBlockSizeWithoutPreparing) {
    CountingPlugin plugin;
    plugin.startBlock(128);
    // 512 exceeds the 128 given to prepare, so the maximum grows while prepares stays at 1; the
    // later block of 64 does not shrink it.
    plugin.startBlock(512);
    EXPECT_EQ(plugin.prepares, 1);
    EXPECT_EQ(plugin.maxBlockSize(), 512);
    plugin.startBlock(64);
    EXPECT_EQ(plugin.maxBlockSize(), 512);
}

TEST(Lifecycle, ManyResetRequestsGiveOneReset) {
    CountingPlugin plugin;
    plugin.startBlock(64);
    plugin.requestReset();
    plugin.requestReset();
    plugin.startBlock(64);
    EXPECT_EQ(plugin.resets, 1);
    // The block before used up the request, so this one must not reset again.
    plugin.startBlock(64);
    EXPECT_EQ(plugin.resets, 1);
}

TEST(Lifecycle, MainsOnPreparesOnceAndResetsEachTime) {
    CountingPlugin plugin;
    plugin.activate();
    plugin.activate();
    // The first activate gives P then R; the second finds the plugin prepared and adds only R.
    EXPECT_EQ(plugin.calls, "PRR");
}

TEST(Lifecycle, PreparationRunsBeforeAPendingReset) {
    CountingPlugin plugin;
    plugin.requestReset();
    plugin.startBlock(64);
    EXPECT_EQ(plugin.calls, "PR");
}

TEST(Lifecycle, MainsOnLeavesAPendingResetForTheNextBlock) {
    CountingPlugin plugin;
    plugin.requestReset();
    plugin.activate();
    plugin.startBlock(64);
    // activate gives P and the first R without consuming the request, so startBlock adds the
    // second R.
    EXPECT_EQ(plugin.calls, "PRR");
}

}  // namespace

// The CLAP file and the VST 2.4 module, loaded as hosts load them and given
// the same values, notes and transport in blocks of the same sizes: all four
// outputs agree bit for bit.

#include <gtest/gtest.h>

#include <algorithm>

#include "ClapScenarios.h"

namespace {

using namespace claptest;

std::string describe(const Scenario& scenario, const char* blocks, Given given) {
    return scenario.name + ", blocks " + blocks +
           (given == Given::BeforeStart ? ", values before start" : ", values in block 1");
}

void expectSame(const Scenario& scenario, const std::vector<int32_t>& sizes, Given given, const char* blocks) {
    const Channels vst2 = renderVst2(scenario, sizes, given);
    const Channels clap = renderClap(clapModule(), scenario, sizes, given);
    ASSERT_EQ(clap.size(), 4u);
    EXPECT_NE(*std::max_element(clap[2].begin(), clap[2].end()), 0.0f) << describe(scenario, blocks, given);
    int channel = 0;
    const int64_t at = firstDifference(vst2, clap, channel);
    EXPECT_EQ(at, -1) << describe(scenario, blocks, given) << ": channel " << channel << " differs first at frame "
                      << at;
}

TEST(ClapEquivalence, ReferenceScenariosMatchTheVstModuleBitForBit) {
    for (const Scenario& scenario : referenceScenarios()) {
        for (const int32_t size : {1, 17, 64, 512, 4096}) {
            for (const Given given : {Given::BeforeStart, Given::InFirstBlock}) {
                expectSame(scenario, blockSizes(scenario.frames, size), given, std::to_string(size).c_str());
            }
        }
        expectSame(scenario, blockSizes(scenario.frames, 0, 0x5eed + static_cast<uint32_t>(scenario.name.size())),
                   Given::InFirstBlock, "of random sizes");
    }
}

}  // namespace

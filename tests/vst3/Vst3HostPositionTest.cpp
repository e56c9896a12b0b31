// The step pattern in the VST 3 bundle under hosts that round the position
// they give with every block, as the VST 2.4 hosts of the same makers do:
// exact, rounded down to 1/384 beat, to the nearest 1/1920 beat with the
// first block split at the latency, or worked out in float. At periods of
// 64, 256 and 1024 frames, three tempos, from bar 1, from a beat and from
// inside one, for four patterns, every hit lands within one sample of the
// host's grid, none twice and none missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Vst3Scenarios.h"
#include "tests/support/PatternSettings.h"

namespace {

using hostgrid::kRate;

TEST(Vst3HostPosition, EveryHostsRoundingPutsEachHitOnTheGrid) {
    for (const hostgrid::BlockStyle& style : hostgrid::blockStyles()) {
        double lowest = 0.0, highest = 0.0;
        for (const hostgrid::Pattern& pattern : hostgrid::patterns()) {
            const std::vector<float> values = hostgrid::normalizedValues(pattern);
            for (const hostgrid::Start& start : hostgrid::starts()) {
                for (const double tempo : hostgrid::tempos()) {
                    for (const int32_t period : hostgrid::periods()) {
                        host::vst3::Vst3Instance instance(vst3test::bundle());
                        for (size_t i = 0; i < values.size(); ++i) {
                            instance.setParameter(static_cast<host::vst3::ParamID>(i), values[i]);
                        }
                        instance.start(kRate, 1024);
                        const int64_t first = hostgrid::startFrame(start, tempo);
                        std::vector<float> key;
                        for (const auto& [at, frames] :
                             hostgrid::blocksOf(style, period, hostgrid::renderLength(tempo))) {
                            instance.setTransport(true, tempo, style.ppq(first + at, tempo), first + at);
                            instance.processBlock(frames);
                            key.insert(key.end(), instance.outputs[2].begin(), instance.outputs[2].begin() + frames);
                        }
                        const hostgrid::Verdict v =
                            hostgrid::judge(hostgrid::hitsOn(key), hostgrid::gridOf(pattern, start, tempo));
                        EXPECT_EQ(v.fault, "") << style.host << ", from " << start.name << ", " << tempo
                                               << " BPM, period " << period << ", " << pattern.name;
                        lowest = std::min(lowest, v.lowest), highest = std::max(highest, v.highest);
                    }
                }
            }
        }
        std::printf("%s, VST 3: hits %+.2f to %+.2f samples from the grid\n", style.host, lowest, highest);
    }
}

}  // namespace

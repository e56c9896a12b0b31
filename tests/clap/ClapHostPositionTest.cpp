// The step pattern in the CLAP file under hosts that round the position they
// give with every block, as the VST 2.4 hosts do: exact, rounded down to
// 1/384 beat, to the nearest 1/1920 beat with the first block split at the
// latency, or worked out in float; the seconds timeline exact. At periods of
// 64, 256 and 1024 frames, three tempos, from bar 1, from a beat and from
// inside one, for four patterns, every hit lands within one sample of the
// host's grid, none twice and none missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ClapScenarios.h"
#include "tests/support/HostGrid.h"

namespace {

using hostgrid::kRate;

TEST(ClapHostPosition, EveryHostsRoundingPutsEachHitOnTheGrid) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    for (const hostgrid::BlockStyle& style : hostgrid::blockStyles()) {
        double lowest = 0.0, highest = 0.0;
        for (const hostgrid::Pattern& pattern : hostgrid::patterns()) {
            for (const hostgrid::Start& start : hostgrid::starts()) {
                for (const double tempo : hostgrid::tempos()) {
                    for (const int32_t period : hostgrid::periods()) {
                        host::clap::ClapInstance clap(claptest::clapModule());
                        for (const auto& [id, plain] : pattern.settings()) {
                            const host::ParameterInfo* info = description.find(id);
                            ASSERT_NE(info, nullptr) << id;
                            clap.events.addParam(0, static_cast<uint32_t>(info->index), plain);
                        }
                        clap.flush();
                        clap.start(kRate, 4096);
                        const int64_t first = hostgrid::startFrame(start, tempo);
                        std::vector<float> key;
                        for (const auto& [at, frames] :
                             hostgrid::blocksOf(style, period, hostgrid::renderLength(tempo))) {
                            clap.hasTransport = true;
                            clap.transport = host::clap::transportAt(true, tempo, style.ppq(first + at, tempo),
                                                                     static_cast<double>(first + at) / kRate);
                            clap.processBlock(static_cast<uint32_t>(frames));
                            key.insert(key.end(), clap.outputs[2].begin(), clap.outputs[2].begin() + frames);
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
        std::printf("%s, CLAP: hits %+.2f to %+.2f samples from the grid\n", style.host, lowest, highest);
    }
}

}  // namespace

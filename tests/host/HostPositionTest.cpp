// The step pattern in the module under the ways real VST 2.4 hosts give their
// position with every block: exact, rounded down to 1/384 beat, to the
// nearest 1/1920 beat with the first block split at the latency, or worked
// out in float; samplePos exact. At periods of 64, 256 and 1024 frames,
// three tempos, from bar 1, from a beat and from inside one, for four
// patterns, every hit lands within one sample of the host's grid, none twice
// and none missing. A real jump of the position is followed at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/PatternSettings.h"

namespace {

using hostgrid::kRate;

// The key pair's first channel while the host plays: each block's samplePos
// from songFrame (of the block's first frame in the render), its ppqPos from
// ppqAt (of that samplePos).
template <typename SongFrame, typename PpqAt>
std::vector<float> render(const hostgrid::Pattern& pattern, double tempo,
                          const std::vector<std::pair<int64_t, int32_t>>& blocks, SongFrame songFrame, PpqAt ppqAt) {
    host::ScriptedHost scripted;
    scripted.recordsRequests = false;
    host::Instance vst;
    hostgrid::applyTexts(vst, pattern);
    vst.start(static_cast<float>(kRate), 1024);
    std::vector<float> key;
    for (const auto& [first, frames] : blocks) {
        const int64_t frame = songFrame(first);
        scripted.setTransport(true, tempo, ppqAt(frame), static_cast<double>(frame), kRate);
        vst.processBlock(frames);
        key.insert(key.end(), vst.outputs[2].begin(), vst.outputs[2].begin() + frames);
    }
    return key;
}

TEST(Vst2HostPosition, EveryHostsRoundingPutsEachHitOnTheGrid) {
    for (const hostgrid::BlockStyle& style : hostgrid::blockStyles()) {
        double lowest = 0.0, highest = 0.0;
        for (const hostgrid::Start& start : hostgrid::starts()) {
            for (const double tempo : hostgrid::tempos()) {
                for (const int32_t period : hostgrid::periods()) {
                    for (const hostgrid::Pattern& pattern : hostgrid::patterns()) {
                        const std::string what = std::string(style.host) + ", from " + start.name + ", " +
                                                 std::to_string(tempo) + " BPM, period " + std::to_string(period) +
                                                 ", " + pattern.name;
                        const int64_t total = hostgrid::renderLength(tempo);
                        const int64_t first = hostgrid::startFrame(start, tempo);
                        const std::vector<float> key = render(
                            pattern, tempo, hostgrid::blocksOf(style, period, total),
                            [&](int64_t n) { return first + n; },
                            [&](int64_t frame) { return style.ppq(frame, tempo); });
                        const hostgrid::Verdict v =
                            hostgrid::judge(hostgrid::hitsOn(key), hostgrid::gridOf(pattern, start, tempo));
                        EXPECT_EQ(v.fault, "") << what;
                        lowest = std::min(lowest, v.lowest), highest = std::max(highest, v.highest);
                    }
                }
            }
        }
        std::printf("%s, VST 2.4: hits %+.2f to %+.2f samples from the grid\n", style.host, lowest, highest);
    }
}

// A host that rounds down to 1/384 beat relocates while playing: its
// play-head nudged by 2 ms either way (less than the rounding the follower
// counts through), on to a later beat, looped back to the start. Each is
// followed at the block where samplePos shows it: every hit lies where the
// host then stands, and a jump into a step with a hit plays it.
TEST(Vst2HostPosition, ARelocationOfAnyLengthIsFollowedAtOnce) {
    const double tempo = 120.0;
    const double framesPerBeat = hostgrid::framesPerBeat(tempo);
    const int32_t period = 256;
    const hostgrid::Pattern& fourFloor = hostgrid::patterns()[0];
    const struct {
        const char* what;
        int64_t at;      // the block (of the render) where the host relocates
        int64_t jumpBy;  // frames of the song skipped there
    } cases[] = {
        {"nudged back by 2 ms", 200, -96},
        {"nudged on by 2 ms", 200, 96},
        {"on to a later beat", 100, 3 * 24000 + 6000},
        {"looped back to the start", 150, -150 * 256},
        {"looped back to a beat's middle", 150, -150 * 256 + 12000},
    };
    for (const auto& c : cases) {
        auto songFrame = [&](int64_t renderFrame) {
            return renderFrame + (renderFrame >= c.at * period ? c.jumpBy : 0);
        };
        std::vector<std::pair<int64_t, int32_t>> blocks;
        for (int64_t b = 0; b < 300; ++b) blocks.push_back({b * period, period});
        const std::vector<float> key = render(fourFloor, tempo, blocks, songFrame, [&](int64_t frame) {
            return std::floor(static_cast<double>(frame) / framesPerBeat * 384.0) / 384.0;
        });
        // A hit where the song enters a sixteenth that starts a beat (6000
        // frames a sixteenth here), by playing on or by the jump.
        std::vector<double> grid;
        for (int64_t n = 0; n + hostgrid::kLatency + 1 < static_cast<int64_t>(key.size()); ++n) {
            const int64_t step = songFrame(n) / 6000;
            const bool entered = n == 0 ? songFrame(0) % 6000 == 0 : step != songFrame(n - 1) / 6000;
            if (entered && step % 4 == 0) grid.push_back(static_cast<double>(n));
        }
        const hostgrid::Verdict v = hostgrid::judge(hostgrid::hitsOn(key), grid);
        EXPECT_EQ(v.fault, "") << c.what;
    }
}

}  // namespace

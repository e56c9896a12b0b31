/*
 * Renders one hit offline: a fresh plug-in instance gets the caller's values, is activated and
 * then run block by block with a host that supplies no transport. Samples are gathered until the
 * requested count is reached, so nothing is shared with a playing instance and the last block is
 * usually cut short.
 */
#include "editor/Preview.h"

#include <algorithm>
#include <memory>

#include "core/BlockRunner.h"
#include "core/Plugin.h"
#include "instrument/TUNDRIX.h"

namespace tundrix::editor {

namespace {

constexpr int32_t kBlock = 512;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kKickKey = 36;
constexpr uint8_t kFullVelocity = 127;

// No transport: the note starts the hit.
class NoTransport final : public mpc::BlockHost {
public:
    void fillTransport(mpc::ProcessContext&) override {}
};

}  // namespace

std::vector<float> renderHit(const std::vector<float>& normalized, int frames) {
    std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    // A list longer or shorter than the parameter table is cut to the shorter of the two.
    const int32_t count = std::min<int32_t>(plugin->numParameters(), static_cast<int32_t>(normalized.size()));
    for (int32_t i = 0; i < count; ++i) plugin->setParameterNormalized(i, normalized[static_cast<size_t>(i)]);
    // These two writes follow the loop so that they override the caller's values.
    plugin->setParameterPlain(kGhost, 0.0f);
    plugin->setParameterPlain(kClock, 0.0f);
    plugin->setSampleRate(kPreviewRate);
    plugin->setMaxBlockSize(kBlock);
    plugin->activate();

    std::vector<float> channels[4];
    for (auto& channel : channels) channel.resize(kBlock);
    float* outputs[4] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
    NoTransport host;
    std::vector<float> hit;
    hit.reserve(static_cast<size_t>(frames));
    const int64_t latency = plugin->latency;
    for (int64_t first = 0; static_cast<int64_t>(hit.size()) < frames; first += kBlock) {
        mpc::MidiMessage note{0, kNoteOn, kKickKey, kFullVelocity, 3};
        // The event count is 1 for the first block only, so the note is not struck again every 512
        // frames.
        const mpc::Block block{nullptr, outputs, kBlock, &note, first == 0 ? 1 : 0, 0};
        mpc::runBlock(*plugin, block, host);
        for (int32_t j = 0; j < kBlock && static_cast<int64_t>(hit.size()) < frames; ++j) {
            // Drops the delay at the front: with a latency of 64, say, the first block would yield
            // 448 samples.
            if (first + j >= latency) hit.push_back(channels[0][static_cast<size_t>(j)]);
        }
    }
    return hit;
}

}  // namespace tundrix::editor

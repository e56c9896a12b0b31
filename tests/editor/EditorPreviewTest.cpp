// The editor's preview against the renderer's one-shots, and the meters the
// instrument writes only while an editor has them open.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/BlockRunner.h"
#include "core/Plugin.h"
#include "editor/Preview.h"
#include "instrument/TUNDRIX.h"

namespace {

using namespace tundrix;

// Gives an empty list when the file cannot be opened or is not mono; the caller treats empty as a
// failure. With one channel, frames and samples are the same count.
std::vector<float> readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> samples;
    if (file == nullptr || info.channels != 1) return samples;
    samples.resize(static_cast<size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

TEST(EditorPreview, EqualsTheRenderersOneShotOfEveryModel) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/tundrix-preview-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command =
        std::string(TUNDRIX_RENDER) + " " + TUNDRIX_MODULE + " " + folder + " --one-shots --depth float --quiet";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
    const mpc::Parameter& kick = model->params[kKick];
    for (size_t m = 0; m < kick.choices.size(); ++m) {
        std::vector<float> values;
        // Built afresh from the defaults for each model, so just the kick differs between rounds.
        for (const mpc::Parameter& parameter : model->params) {
            values.push_back(parameter.toNormalized(parameter.defaultValue));
        }
        // The model's position in the list is its plain value; renderHit takes normalized ones, in
        // the order of the parameters.
        values[kKick] = kick.toNormalized(static_cast<float>(m));
        const std::vector<float> preview = editor::renderHit(values);
        // The renderer names each file after the model, which ties a choice to its one-shot.
        const std::vector<float> shot = readMono(std::string(folder) + "/" + kick.choices[m] + ".wav");
        ASSERT_FALSE(shot.empty()) << kick.choices[m];
        ASSERT_EQ(preview.size(), static_cast<size_t>(editor::kPreviewFrames));
        // The one-shot ends at its last sound; the preview holds silence after it.
        for (size_t n = 0; n < preview.size(); ++n) {
            const float expected = n < shot.size() ? shot[n] : 0.0f;
            // Compared without tolerance, which works because the files are written as floats and
            // lose nothing to rounding.
            ASSERT_EQ(preview[n], expected) << kick.choices[m] << " at frame " << n;
        }
        std::remove((std::string(folder) + "/" + kick.choices[m] + ".wav").c_str());
    }
    // rmdir removes only an empty folder, hence the removal of each file in the loop.
    rmdir(folder);
}

class NoTransport final : public mpc::BlockHost {
public:
    // Leaves the context as it was, so the blocks run without a transport from the host.
    void fillTransport(mpc::ProcessContext&) override {}
};

// A loud hit through W1 at -24 dB, the meters open or not.
EditorMeters& renderLoudHit(TUNDRIX& plugin, bool open) {
    plugin.setParameterPlain(kGhost, 0.0f);
    plugin.setParameterPlain(kClock, 0.0f);
    plugin.setParameterPlain(kLevel, 6.0f);
    plugin.setParameterPlain(kThreshold, -24.0f);
    plugin.setSampleRate(48000.0);
    plugin.activate();
    // A count rather than a flag, raised here in place of an editor. It must be raised before the
    // blocks run, since the meters are written while it is above zero.
    if (open) plugin.meters.open.fetch_add(1);
    std::vector<float> channels[4];
    for (auto& channel : channels) channel.resize(256);
    float* outputs[4] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
    NoTransport host;
    mpc::MidiMessage note{0, 0x90, 36, 127, 3};
    // The note is passed with the first block alone. Twenty blocks of 256 are 5120 frames, about
    // 107 ms at 48 kHz.
    for (int k = 0; k < 20; ++k) mpc::runBlock(plugin, {nullptr, outputs, 256, &note, k == 0 ? 1 : 0, 0}, host);
    return plugin.meters;
}

TEST(EditorMeters, WrittenOnlyWhileAnEditorHasThemOpen) {
    TUNDRIX closed;
    const EditorMeters& untouched = renderLoudHit(closed, false);
    // The meters hold the bits of a float in an integer, and zero bits are 0.0.
    EXPECT_EQ(untouched.reductionBits.load(), 0u);
    EXPECT_EQ(untouched.keyPeakBits.load(), 0u);
    EXPECT_EQ(untouched.hits.load(), 0u);

    TUNDRIX shown;
    EditorMeters& meters = renderLoudHit(shown, true);
    EXPECT_EQ(meters.hits.load(), 1u);
    // Reading through takeMeter also clears the meter, so the value is kept here for both checks.
    const float reduction = takeMeter(meters.reductionBits);
    EXPECT_GT(reduction, 0.5f) << "a hit at +6 dB into -24 dB is reduced by far more than 6 dB";
    EXPECT_LE(reduction, 1.0f);
    EXPECT_GT(takeMeter(meters.keyPeakBits), 0.1f);
    EXPECT_EQ(takeMeter(meters.reductionBits), 0.0f) << "taken once, cleared";
}

}  // namespace

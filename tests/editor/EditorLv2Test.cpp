// The LV2 UI in a host window on a private X server: what it draws, what a
// click writes, and what closing leaves.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/Plugin.h"
#include "editor/Layout.h"
#include "editor/Palette.h"
#include "instrument/TUNDRIX.h"
#include "tests/editor/Lv2UiHost.h"
#include "tests/editor/XServer.h"

namespace {

using namespace tundrix;
using namespace tundrix::editor;
using editortest::Lv2Plugin;
using editortest::Lv2Ui;
using editortest::XServer;

class EditorLv2Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no Xvfb here";
        std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
        // Relies on control k of the plugin being parameter k of the model, both in plain values.
        for (uint32_t k = 0; k < Lv2Plugin::kControls; ++k) plugin.controls[k] = model->params[k].defaultValue;
        host = x.hostWindow();
        ui = std::make_unique<Lv2Ui>(TUNDRIX_LV2_BUNDLE, plugin, host);
        ASSERT_TRUE(ui->open());
        // An LV2 UI learns the values through port events, so they are sent before the first idle
        // and the tests start from the defaults.
        ui->sendAll();
        ui->idle();
    }

    uint32_t at(int px, int py) { return x.pixel(ui->widget(), px, py); }
    // Centred across the cell but only three pixels below its top edge.
    uint32_t centre(const Rect& r) { return at(r.x + r.w / 2, r.y + 3); }
    std::vector<uint32_t> region(const Rect& r) { return x.pixels(ui->widget(), r.x, r.y, r.w, r.h); }
    // Idles the UI until it wrote something, or a second passed.
    void idleUntilWritten() {
        for (int k = 0; k < 100 && ui->writes.empty(); ++k) {
            ui->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Idles on after the first write, so a second write for the same click would be counted
        // too.
        ui->idle(3);
    }

    XServer x;
    Lv2Plugin plugin{TUNDRIX_LV2_BUNDLE};
    Window host = 0;
    // Declared last and so destroyed first, while the plugin and the X server it uses still exist.
    std::unique_ptr<Lv2Ui> ui;
};

TEST_F(EditorLv2Test, StepCellsShowThePatternThatPlays) {
    // The on list counts steps from 1 and the lit list counts cells from 0: steps 1, 2, 7 and 16
    // light cells 0, 1, 6 and 15.
    struct Case {
        float pattern;
        std::vector<int> on;  // steps 1..16 switched on in Custom 16
        std::vector<int> lit;
        uint32_t colour;
    };
    const Case cases[] = {
        {kFourFloor, {}, {0, 4, 8, 12}, kStepFixed},
        {kOffbeat, {}, {2, 6, 10, 14}, kStepFixed},
        {kCustom16, {1, 2, 7, 16}, {0, 1, 6, 15}, kAccent},
    };
    for (const Case& c : cases) {
        // Clears what the case before switched on. In the fixed patterns the steps stay at zero,
        // so the lit cells must come from the pattern itself.
        for (int k = 0; k < kNumSteps; ++k) ui->portEvent(kStep1 + k, 0.0f);
        for (int step : c.on) ui->portEvent(kStep1 + step - 1, 1.0f);
        ui->portEvent(kPattern, c.pattern);
        ui->idle();
        for (int k = 0; k < kNumSteps; ++k) {
            const bool lit = std::find(c.lit.begin(), c.lit.end(), k) != c.lit.end();
            EXPECT_EQ(centre(stepCell(k)), lit ? c.colour : kStepOff) << "pattern " << c.pattern << " step " << k + 1;
        }
    }
}

TEST_F(EditorLv2Test, HostChangeOfKickRedrawsTheWaveform) {
    // Pictures are compared with earlier ones of the same run, so the test needs no stored image.
    const std::vector<uint32_t> before = region(kWaveLong);
    const std::vector<uint32_t> shortBefore = region(kWaveShort);
    ui->portEvent(kKick, 8.0f);  // "909 Hard"
    ui->idle();
    EXPECT_NE(region(kWaveLong), before);
    EXPECT_NE(region(kWaveShort), shortBefore);
    // Back to the first model, the first picture.
    ui->portEvent(kKick, 0.0f);
    ui->idle();
    EXPECT_EQ(region(kWaveLong), before);
}

TEST_F(EditorLv2Test, RenderThatDrivesW1FillsItsMeter) {
    // The bar's place inside the meter, worked out here by hand; it has to follow the drawing if
    // that moves.
    const Rect track{kReductionMeter.x + 4, kReductionMeter.y + 16, kReductionMeter.w - 8, 12};
    // Looks at one pixel that far along the bar, at half its height: 0.25 asks whether the fill
    // reaches a quarter of the width.
    const auto fillsTo = [&](float fraction) {
        return at(track.x + static_cast<int>(fraction * static_cast<float>(track.w)), track.y + 6) == kReduction;
    };
    const auto hit = [&] {
        // Flips the control to the other side, so each hit is a change of value whatever the last
        // one left.
        plugin.controls[kAudition] = plugin.controls[kAudition] >= 0.5f ? 0.0f : 1.0f;
        // The audio runs before the idle, so the UI has a new reading to draw.
        plugin.run(4800);
        ui->idle();
    };
    // Set once before both hits, leaving Threshold as the setting that differs between them.
    plugin.controls[kGhost] = 0.0f;
    plugin.controls[kClock] = 0.0f;
    plugin.controls[kLevel] = 6.0f;
    hit();
    // Looks close to the left end, where even a small reduction would show.
    EXPECT_FALSE(fillsTo(0.02f)) << "threshold 0 dB reduces nothing";
    plugin.controls[kThreshold] = -24.0f;
    hit();
    EXPECT_TRUE(fillsTo(0.25f));
    // The key meter shows the key pair.
    EXPECT_EQ(at(kKeyMeter.x + 4 + (kKeyMeter.w - 8) / 2, kKeyMeter.y + 22), kKeyColour);
}

TEST_F(EditorLv2Test, ClickOnAStepWritesThatStepOnce) {
    // The pattern must be Custom 16 before the click, or the step would not take it.
    ui->portEvent(kPattern, static_cast<float>(kCustom16));
    ui->idle();
    const Rect cell = stepCell(2);  // step 3, off by default
    x.click(cell.x + cell.w / 2, cell.y + cell.h / 2);
    idleUntilWritten();
    // Exactly one write also shows that the values sent by the host are not written back.
    ASSERT_EQ(ui->writes.size(), 1u);
    EXPECT_EQ(ui->writes[0].port, static_cast<uint32_t>(kStep1 + 2));
    EXPECT_EQ(ui->writes[0].value, 1.0f);
    EXPECT_EQ(centre(cell), kAccent);
    // In a fixed pattern the steps are not the pattern and take no click.
    ui->portEvent(kPattern, static_cast<float>(kFourFloor));
    ui->idle();
    // Drops the first click's write, so the empty list below speaks for the second click alone.
    ui->writes.clear();
    x.click(cell.x + cell.w / 2, cell.y + cell.h / 2);
    for (int k = 0; k < 10; ++k) ui->idle();
    EXPECT_TRUE(ui->writes.empty());
}

TEST_F(EditorLv2Test, CloseLeavesNoWindowAndNoError) {
    // The editor's window is the single child of the host's, so the empty list after close shows
    // it is gone.
    ASSERT_EQ(x.children(host).size(), 1u);
    ui->close();
    EXPECT_TRUE(x.children(host).empty());
    EXPECT_EQ(x.errors(), 0);
}

}  // namespace

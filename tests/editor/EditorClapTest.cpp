// The CLAP gui in a host window on a private X server, through the test
// host's timer and descriptor support: the values it follows, the events a
// click sends, what destroying leaves, and a host that cannot drive it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/Layout.h"
#include "editor/Palette.h"
#include "instrument/TUNDRIX.h"
#include "tests/editor/XServer.h"
#include "tools/host/ClapHost.h"

namespace {

using namespace host::clap;
using editortest::XServer;
using tundrix::editor::kAccent;
using tundrix::editor::kStepFixed;
using tundrix::editor::stepCell;

class EditorClapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no Xvfb here";
        // Must be set before the extension is asked for: an instance without this support gets no
        // gui, as the last test checks.
        instance.gui = &support;
        gui = instance.extension<clap_plugin_gui_t>("clap.gui");
        ASSERT_NE(gui, nullptr);
        host = x.hostWindow();
    }
    // Creates the gui embedded, not floating, and then gives it the host's window. False if either
    // step is refused.
    bool open() {
        if (!gui->create(instance.plugin, "x11", false)) return false;
        clap_window_t window{};
        window.api = "x11";
        window.x11 = host;
        return gui->set_parent(instance.plugin, &window);
    }
    // Reads a pixel at half the cell's width, three below its top edge. Gives 0 when the host
    // window has no child, that is, when no editor is open.
    uint32_t cellColour(int k) {
        const tundrix::editor::Rect cell = stepCell(k);
        const std::vector<Window> children = x.children(host);
        return children.empty() ? 0 : x.pixel(children[0], cell.x + cell.w / 2, cell.y + 3);
    }

    // Members are destroyed in reverse order, so the instance goes before the module it came from
    // and the X server goes last.
    XServer x;
    ClapModule module{TUNDRIX_CLAP_FILE};
    ClapInstance instance{module};
    GuiSupport support;
    const clap_plugin_gui_t* gui = nullptr;
    Window host = 0;
};

TEST_F(EditorClapTest, FollowsTheHostAndAClickSendsOneGesture) {
    EXPECT_TRUE(gui->is_api_supported(instance.plugin, "x11", false));
    EXPECT_FALSE(gui->is_api_supported(instance.plugin, "x11", true));
    ASSERT_TRUE(open());
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(gui->get_size(instance.plugin, &width, &height));
    EXPECT_EQ(width, 720u);
    EXPECT_EQ(height, 420u);
    // One timer of 33 ms, about 30 ticks a second, and one descriptor are what the editor asks of
    // its host.
    ASSERT_EQ(support.timers.size(), 1u);
    EXPECT_EQ(support.timers[0].periodMs, 33u);
    EXPECT_EQ(support.fds.size(), 1u);
    support.turn(instance.plugin);
    EXPECT_EQ(cellColour(0), kStepFixed);
    // A value from the host reaches the view on the next turn.
    instance.events.addParam(0, tundrix::kPattern, 4.0);  // Custom 16
    instance.flush();
    support.turn(instance.plugin);
    EXPECT_EQ(cellColour(0), kAccent);

    const tundrix::editor::Rect cell = stepCell(2);
    x.click(cell.x + cell.w / 2, cell.y + cell.h / 2);
    // The click travels through the X server and arrives some time later, so this waits up to
    // about a second for the editor to ask for a flush.
    for (int k = 0; k < 100 && support.flushRequests == 0; ++k) {
        support.turn(instance.plugin);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    support.turn(instance.plugin);
    EXPECT_GT(support.flushRequests, 0);
    // The editor's changes reach the host as output events of this flush.
    instance.flush();
    // Cells count from 0, so stepCell(2) is the third step.
    const uint32_t step3 = tundrix::kStep1 + 2;
    // The value must lie between the begin and the end of its gesture, all three for the same
    // parameter.
    ASSERT_EQ(support.sent.size(), 3u);
    EXPECT_EQ(support.sent[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(support.sent[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(support.sent[1].value, 1.0);
    EXPECT_EQ(support.sent[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const GuiSupport::Sent& sent : support.sent) EXPECT_EQ(sent.paramId, step3);
    EXPECT_EQ(instance.value(step3), 1.0);
    gui->destroy(instance.plugin);
}

TEST_F(EditorClapTest, DestroyLeavesNoTimerNoDescriptorNoWindowAndNoError) {
    ASSERT_TRUE(open());
    support.turn(instance.plugin);
    // Shows that there was a window, so the empty list after destroy means something.
    ASSERT_EQ(x.children(host).size(), 1u);
    gui->destroy(instance.plugin);
    EXPECT_TRUE(support.timers.empty());
    EXPECT_TRUE(support.fds.empty());
    EXPECT_TRUE(x.children(host).empty());
    EXPECT_EQ(x.errors(), 0);
}

TEST_F(EditorClapTest, AHostWithoutTimersGetsNoGui) {
    // Made from the same module as the fixture's instance, which does get a gui, so the answer
    // depends on the host of each instance.
    ClapInstance bare{module};
    EXPECT_EQ(bare.extension<void>("clap.gui"), nullptr);
    EXPECT_EQ(bare.extension<void>("clap.timer-support"), nullptr);
}

}  // namespace

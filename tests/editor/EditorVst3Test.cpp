// The VST 3 view in a host window on a private X server, through the test
// host's frame and run loop: the values it follows, the gesture a click
// makes, what closing leaves, and the plug-in without the editor module.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "editor/Layout.h"
#include "editor/Palette.h"
#include "instrument/TUNDRIX.h"
#include "tests/editor/XServer.h"
#include "tools/host/Vst3Instance.h"
#include "tools/host/Vst3Module.h"
#include "tools/host/Vst3ViewHost.h"

namespace {

using namespace host::vst3;
using editortest::XServer;
using tundrix::editor::kAccent;
using tundrix::editor::kStepFixed;
using tundrix::editor::kWaveLong;
using tundrix::editor::stepCell;

// Members are built from top to bottom and destroyed in reverse. The X server therefore starts
// first and sets DISPLAY before the plug-in is loaded, and it stops after the instance and module
// are gone. The loop stands before the frame because the frame is given its address.
class EditorVst3Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.running()) GTEST_SKIP() << "no Xvfb here";
        instance.controller->setComponentHandler(&handler);
        // The view is created here but not attached; each test does that through open().
        view = instance.controller->createView(kEditorViewName);
        ASSERT_NE(view, nullptr);
        host = x.hostWindow();
    }
    // GoogleTest runs this even when SetUp skipped, so view may still be null here. It is also
    // null once a test has released the view itself.
    void TearDown() override {
        if (view != nullptr) view->release();
        instance.controller->setComponentHandler(nullptr);
    }
    // Sets the frame before attaching, since the frame is the view's way to the run loop. The
    // window id travels as the pointer's value, not as the address of a variable holding it.
    bool open(PlugFrame& frame) {
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(host), kPlatformTypeX11EmbedWindowID) == kResultOk;
    }
    // Samples the middle column of the cell, three pixels below its top edge. The point is
    // relative to the editor's own window, the host window's first child, so layout coordinates
    // need no shift. Without a child the answer is 0, which reads as black.
    uint32_t cellColour(int k) {
        const tundrix::editor::Rect cell = stepCell(k);
        const std::vector<Window> children = x.children(host);
        return children.empty() ? 0 : x.pixel(children[0], cell.x + cell.w / 2, cell.y + 3);
    }

    XServer x;
    Vst3Module module{TUNDRIX_VST3_BUNDLE};
    Vst3Instance instance{module};
    RecordingHandler handler;
    RunLoop loop;
    PlugFrame frame{&loop};
    IPlugView* view = nullptr;
    Window host = 0;
};

TEST_F(EditorVst3Test, FollowsTheHostAndAClickIsOneWholeGesture) {
    ASSERT_TRUE(open(frame));
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers[0].milliseconds, 33u);
    ASSERT_EQ(loop.watches.size(), 1u);
    loop.turn();
    EXPECT_EQ(cellColour(0), kStepFixed);
    // A change on the host's side reaches the view on the next turn.
    instance.controller->setParamNormalized(tundrix::kPattern, 1.0);  // Custom 16
    loop.turn();
    EXPECT_EQ(cellColour(0), kAccent);

    const tundrix::editor::Rect cell = stepCell(2);
    // click() takes screen coordinates. The cell's layout position serves as one because the host
    // window sits at 0,0 without a border.
    x.click(cell.x + cell.w / 2, cell.y + cell.h / 2);
    // The click reaches the editor through the X server, so its arrival has to be awaited: up to
    // 100 turns with 10 ms between them, about a second, ending early at the third call.
    for (int k = 0; k < 100 && handler.calls.size() < 3; ++k) {
        loop.turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more turn gives a surplus call the chance to show up before the count is checked.
    loop.turn();
    const ParamID step3 = tundrix::kStep1 + 2;
    // Exactly three calls in the whole test also proves that the pattern change made from the
    // host's side above was not reported back as an edit.
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[0].kind, RecordingHandler::Begin);
    EXPECT_EQ(handler.calls[0].id, step3);
    EXPECT_EQ(handler.calls[1].kind, RecordingHandler::Perform);
    EXPECT_EQ(handler.calls[1].id, step3);
    EXPECT_EQ(handler.calls[1].value, 1.0);
    EXPECT_EQ(handler.calls[2].kind, RecordingHandler::End);
    EXPECT_EQ(handler.calls[2].id, step3);
    // The controller must hold the new value as well, not just have announced it to the handler.
    EXPECT_EQ(instance.controller->getParamNormalized(step3), 1.0);
}

TEST_F(EditorVst3Test, ClosingLeavesNoTimerNoWindowAndNoError) {
    ASSERT_TRUE(open(frame));
    loop.turn();
    ASSERT_EQ(x.children(host).size(), 1u);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.watches.empty());
    EXPECT_EQ(loop.held(), 0) << "the run loop is released";
    EXPECT_TRUE(x.children(host).empty());
    // Released while open, the view closes itself.
    ASSERT_TRUE(open(frame));
    // This gives up the fixture's reference; clearing the pointer keeps TearDown from releasing it
    // a second time.
    view->release();
    view = nullptr;
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(x.children(host).empty());
    EXPECT_EQ(x.errors(), 0);
}

TEST_F(EditorVst3Test, WithoutARunLoopThereIsNoView) {
    PlugFrame bare{nullptr};
    // A frame without a run loop must make attached() fail, and the failed attempt must leave no
    // window behind.
    EXPECT_FALSE(open(bare));
    EXPECT_TRUE(x.children(host).empty());
}

// Four bars of the pattern, Ghost off, every channel.
Channels renderGroove(const std::string& bundle) {
    Vst3Module module(bundle);
    Vst3Instance instance(module);
    instance.start(48000.0, 512);
    instance.changes.add(tundrix::kGhost, 0, 0.0);
    instance.setTransport(true, 124.0, 0.0, 0);
    // 16 beats at 124 per minute: 16 * 48000 * 60 is 46080000, still within an int, and divided by
    // 124 gives 371612 frames, about 7.7 seconds. Dividing last keeps the rounding below one
    // frame.
    Channels out = instance.render(4 * 4 * 48000 * 60 / 124, 512);
    instance.stop();
    return out;
}

TEST(EditorVst3Module, WithoutTheEditorModuleThePlugInOffersNoViewAndSoundsTheSame) {
    // The process id in the folder name keeps test runs that overlap from sharing a copy.
    const std::filesystem::path bare =
        std::filesystem::temp_directory_path() / ("tundrix-bare-" + std::to_string(getpid())) / "TUNDRIX.vst3";
    std::filesystem::create_directories(bare.parent_path());
    std::filesystem::copy(TUNDRIX_VST3_BUNDLE, bare, std::filesystem::copy_options::recursive);
    const std::filesystem::path editor =
        std::filesystem::path(moduleInBundle(bare.string())).parent_path() / "TUNDRIX-editor.so";
    // remove() returns false when there was no such file, so the test stops if the editor module
    // is not where it is expected instead of passing without having taken anything away.
    ASSERT_TRUE(std::filesystem::remove(editor));
    {
        Vst3Module module(bare.string());
        Vst3Instance instance(module);
        EXPECT_EQ(instance.controller->createView(kEditorViewName), nullptr);
    }
    const Channels without = renderGroove(bare.string());
    const Channels with = renderGroove(TUNDRIX_VST3_BUNDLE);
    ASSERT_EQ(without.size(), with.size());
    for (size_t c = 0; c < with.size(); ++c) {
        // Compares the samples bit for bit; even a rounding difference fails.
        ASSERT_EQ(std::memcmp(without[c].data(), with[c].data(), with[c].size() * sizeof(float)), 0) << "channel " << c;
    }
    std::filesystem::remove_all(bare.parent_path());
}

}  // namespace

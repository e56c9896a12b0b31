// The editor's pointer handling without a window: what each gesture sends
// the host, with the host's values kept as a host keeps them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "editor/EditorView.h"
#include "editor/Layout.h"
#include "editor/Palette.h"
#include "instrument/TUNDRIX.h"

namespace {

using namespace tundrix;
using namespace tundrix::editor;

struct Call {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int32_t index;
    float value;
    bool operator==(const Call& other) const {
        return kind == other.kind && index == other.index && value == other.value;
    }
};

struct RecordingHost {
    std::vector<float> values;
    uint32_t changes = 0;
    std::vector<Call> calls;
    TundrixEditorHost record() {
        return {this,
                [](void* c, int32_t i) { return static_cast<RecordingHost*>(c)->values[static_cast<size_t>(i)]; },
                [](void* c) { return static_cast<RecordingHost*>(c)->changes; },
                [](void* c, int32_t i) {
                    static_cast<RecordingHost*>(c)->calls.push_back({'b', i, 0.0f});
                },
                [](void* c, int32_t i, float v) {
                    auto& self = *static_cast<RecordingHost*>(c);
                    self.calls.push_back({'p', i, v});
                    self.values[static_cast<size_t>(i)] = v;
                    ++self.changes;
                },
                [](void* c, int32_t i) {
                    static_cast<RecordingHost*>(c)->calls.push_back({'e', i, 0.0f});
                },
                nullptr};
    }
};

class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const mpc::Parameter& parameter : model->params) {
            host.values.push_back(parameter.toNormalized(parameter.defaultValue));
        }
        view = std::make_unique<EditorView>(record);
    }
    Rect rectOf(Param param) {
        for (const Control& control : kControls) {
            if (control.param == param) return control.rect;
        }
        return {};
    }
    void click(const Rect& r, unsigned long time = 1000) {
        view->press(r.x + 5, r.y + 5, 1, time);
        view->release(r.x + 5, r.y + 5, 1);
    }
    // A whole gesture on one parameter ending at value.
    void expectGesture(int32_t index, float value) {
        ASSERT_GE(host.calls.size(), 3u);
        EXPECT_EQ(host.calls.front(), (Call{'b', index, 0.0f}));
        EXPECT_EQ(host.calls[host.calls.size() - 2], (Call{'p', index, value}));
        EXPECT_EQ(host.calls.back(), (Call{'e', index, 0.0f}));
        for (size_t k = 1; k + 1 < host.calls.size(); ++k) EXPECT_EQ(host.calls[k].kind, 'p');
    }

    std::unique_ptr<mpc::Plugin> model{mpc::createPlugin()};
    RecordingHost host;
    TundrixEditorHost record = host.record();
    std::unique_ptr<EditorView> view;
};

TEST_F(EditorViewTest, DragWheelAndDoubleClick) {
    const Rect tune = rectOf(kTune);
    view->press(tune.x + 5, tune.y + 20, 1, 1000);
    for (int dy = 1; dy <= 30; ++dy) view->motion(tune.x + 5, tune.y + 20 - dy);
    view->release(tune.x + 5, tune.y - 10, 1);
    expectGesture(kTune, 0.5f + 30.0f / 150.0f);

    host.calls.clear();
    const Rect decay = rectOf(kDecay);
    view->press(decay.x + 5, decay.y + 5, 4, 2000);
    expectGesture(kDecay, host.values[kDecay]);
    EXPECT_FLOAT_EQ(host.values[kDecay], model->params[kDecay].toNormalized(100.0f) + 0.01f);

    // Two presses within 400 ms: the default, in one gesture.
    host.calls.clear();
    click(tune, 3000);
    click(tune, 3300);
    ASSERT_EQ(host.calls.size(), 3u);
    expectGesture(kTune, 0.5f);

    // A click on a choice takes the next one; a press that does not move
    // sends nothing on a slider.
    host.calls.clear();
    click(rectOf(kKick), 5000);
    expectGesture(kKick, 1.0f / 9.0f);
    host.calls.clear();
    click(decay, 7000);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EditorViewTest, TriggerPadAndAFactorySound) {
    click(kTriggerPad);
    ASSERT_EQ(host.calls.size(), 3u);
    expectGesture(kAudition, 1.0f);

    // Each value the sound changes in a gesture of its own; Trigger untouched.
    host.calls.clear();
    const size_t k = 5;
    click(soundRow(static_cast<int>(k)), 9000);
    const FactorySound& sound = view->sounds()[k];
    ASSERT_EQ(view->sounds().size(), 14u);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.size() % 3, 0u);
    for (size_t i = 0; i < host.values.size(); ++i) {
        if (static_cast<int32_t>(i) == kAudition) continue;
        EXPECT_EQ(host.values[i], sound.normalized[i]) << model->params[i].id;
    }
    EXPECT_EQ(host.values[kAudition], 1.0f);
}

}  // namespace

namespace {

// Every machine draws the same pixels: the picture of the defaults and of
// a sound with the waveform and the steps, by a hash of every pixel, the
// same on every target.
TEST(EditorPicture, TheSamePixelsOnEveryMachine) {
    std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, float>> plain;
        uint64_t hash;
    };
    const Case cases[] = {
        {"defaults", {}, 0x515f878b0ff6ea6cull},
        {"Custom 16, 909 Punch, Ghost off",
         {{kPattern, 4.0f}, {kKick, 6.0f}, {kGhost, 0.0f}, {kStep1 + 2, 1.0f}, {kSwing, 58.0f}},
         0xdf62dde510f1a8e3ull},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        for (const mpc::Parameter& parameter : model->params) {
            host.values.push_back(parameter.toNormalized(parameter.defaultValue));
        }
        for (const auto& [index, plain] : c.plain) {
            host.values[static_cast<size_t>(index)] = model->params[static_cast<size_t>(index)].toNormalized(plain);
        }
        EditorView view(host.record());
        Canvas canvas(kWidth, kHeight);
        view.draw(canvas);
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                hash = (hash ^ canvas.pixel(x, y)) * 0x100000001b3ull;
            }
        }
        EXPECT_EQ(hash, c.hash) << c.name << std::hex << " hash 0x" << hash;
    }
}

}  // namespace

namespace {

// What the meters say, drawn: the step the clock is in, a hit's flash that
// fades after a few ticks, and the open count the instrument reads.
TEST(EditorMetersShown, CurrentStepAndHitFlash) {
    std::unique_ptr<mpc::Plugin> model(mpc::createPlugin());
    RecordingHost host;
    for (const mpc::Parameter& parameter : model->params) {
        host.values.push_back(parameter.toNormalized(parameter.defaultValue));
    }
    EditorMeters meters;
    TundrixEditorHost record = host.record();
    record.meters = &meters;
    Canvas canvas(kWidth, kHeight);
    {
        EditorView view(record);
        EXPECT_EQ(meters.open.load(), 1u);
        meters.step.store(4);
        meters.hits.store(1);
        view.tick();
        view.draw(canvas);
        const Rect cell = stepCell(4);
        EXPECT_EQ(canvas.pixel(stepMarker(4).x + 5, stepMarker(4).y + 1), kMarker);
        EXPECT_EQ(canvas.pixel(stepMarker(3).x + 5, stepMarker(3).y + 1), kBackground);
        EXPECT_EQ(canvas.pixel(cell.x + 3, cell.y + 3), kFlash);
        for (int k = 0; k < 8; ++k) view.tick();
        view.draw(canvas);
        EXPECT_EQ(canvas.pixel(cell.x + 3, cell.y + 3), kStepFixed) << "the flash fades";
        meters.step.store(-1);
        view.tick();
        view.draw(canvas);
        EXPECT_EQ(canvas.pixel(stepMarker(4).x + 5, stepMarker(4).y + 1), kBackground);
    }
    EXPECT_EQ(meters.open.load(), 0u);
}

}  // namespace

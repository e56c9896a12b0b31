#pragma once
// The editor itself, apart from any window: what it shows of the plug-in's
// values and meters, how a pointer changes them, and the picture. Host UI
// thread only. Edits go to the host as gestures through TundrixEditorHost;
// the values shown are the host's, read again when its count moves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "editor/Canvas.h"
#include "editor/EditorEntry.h"
#include "instrument/EditorMeters.h"

namespace tundrix::editor {

struct FactorySound {
    std::string name;
    std::vector<float> normalized;  // one per parameter
};

class EditorView {
public:
    explicit EditorView(const TundrixEditorHost& host);
    ~EditorView();
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // On each timer tick: the host's values when they moved, the meters.
    void tick();
    // Pointer events in window coordinates; buttons as X numbers them
    // (1 left, 4 and 5 the wheel), times in milliseconds.
    void press(int x, int y, unsigned button, unsigned long time);
    void motion(int x, int y);
    void release(int x, int y, unsigned button);

    bool dirty() const { return dirty_; }
    void draw(Canvas& canvas);

    const std::vector<float>& preview() const { return preview_; }
    const std::vector<FactorySound>& sounds() const { return sounds_; }

private:
    float value(int32_t index) const { return values_[static_cast<size_t>(index)]; }
    bool isOn(int32_t index) const;
    int32_t choiceIndex(int32_t index) const;
    std::string valueText(int32_t index);
    void readValues();
    // One whole gesture: begin, one value, end.
    void edit(int32_t index, float normalized);
    void dragTo(float normalized);
    void wheel(int control, int direction);
    void chooseSound(size_t k);
    void touch(int32_t index);

    TundrixEditorHost host_;
    EditorMeters* meters_;
    std::unique_ptr<mpc::Plugin> model_;  // the parameters' declarations and texts
    std::vector<float> values_;
    std::vector<FactorySound> sounds_;
    std::vector<float> preview_;
    bool previewStale_ = true;
    bool dirty_ = true;
    bool valuesRead_ = false;
    uint32_t changeCount_ = 0;

    struct Drag {
        int control = -1;
        int32_t param = -1;
        float startValue = 0.0f;
        int startY = 0;
        bool begun = false;
        bool moved = false;
    } drag_;
    int lastPressControl_ = -1;
    unsigned long lastPressTime_ = 0;
    bool hadPress_ = false;
    int32_t lastTouched_ = -1;

    // The meters as drawn: decibels of reduction and of the key peak, the
    // step the clock is in, the hit count, and the ticks a hit stays lit.
    float reductionDb_ = 0.0f;
    float keyDb_ = -60.0f;
    int32_t step_ = -1;
    uint32_t hits_ = 0;
    bool hitsSeen_ = false;
    int flash_ = 0;
};

}  // namespace tundrix::editor

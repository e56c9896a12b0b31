#pragma once
// The VST 3 view of the editor module: an IPlugView that opens the editor
// in the host's X window when attached, driven by the host's IRunLoop (the
// display connection's descriptor and a 30 Hz timer), its edits sent as
// gestures on the host's IComponentHandler. Host UI thread only.

#include <atomic>
#include <cstdint>

#include "editor/EditorEntry.h"
#include "vst3/abi/ControllerInterfaces.h"
#include "vst3/abi/ViewInterfaces.h"

namespace mpc::vst3 {

class Component;

class EditorView final : public IPlugView {
public:
    // Holds a reference to the component for its life.
    EditorView(Component& component, const TundrixEditorApi& api);

    tresult queryInterface(const char* iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    tresult isPlatformTypeSupported(FIDString type) override;
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) override;
    tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) override;
    tresult getSize(ViewRect* size) override;
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;

private:
    ~EditorView();

    // The run loop's two handlers, counted with the view.
    class Events final : public IEventHandler {
    public:
        explicit Events(EditorView& view) : view(view) {}
        tresult queryInterface(const char* iid, void** object) override;
        uint32_t addRef() override { return view.addRef(); }
        uint32_t release() override { return view.release(); }
        void onFDIsSet(FileDescriptor) override { view.idle(); }
        EditorView& view;
    };
    class Timer final : public ITimerHandler {
    public:
        explicit Timer(EditorView& view) : view(view) {}
        tresult queryInterface(const char* iid, void** object) override;
        uint32_t addRef() override { return view.addRef(); }
        uint32_t release() override { return view.release(); }
        void onTimer() override { view.idle(); }
        EditorView& view;
    };

    void idle();
    static float value(void* context, int32_t index);
    static uint32_t changeCount(void* context);
    static void beginEdit(void* context, int32_t index);
    static void performEdit(void* context, int32_t index, float normalized);
    static void endEdit(void* context, int32_t index);

    std::atomic<uint32_t> references{1};
    Component& component;
    const TundrixEditorApi& api;
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    void* editor = nullptr;
    Events events{*this};
    Timer timer{*this};
};

}  // namespace mpc::vst3

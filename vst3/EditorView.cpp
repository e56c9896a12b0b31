/*
 * Opens an editor inside the host's X11 window and carries its edits to the host. Attaching opens
 * the editor and puts both handlers on the host's run loop; descriptor events and timer ticks then
 * both end in idle, until removal undoes these steps. The editor calls back through the static
 * functions at the end, which receive the view as their context, read values from the component
 * and pass gestures to its handler. A non-null editor pointer marks the attached state, which
 * attaching, removal and idle all test.
 */
#include "vst3/EditorView.h"

#include <cstring>

#include "vst3/Component.h"

namespace mpc::vst3 {

namespace {

// 30 times a second, as the meters and the play position want.
constexpr TimerInterval kTickMs = 33;

// Shared by the view and both handlers. The pointer stored is a Face*, so the caller can cast the
// void* straight back to that interface, and the reference added belongs to the caller.
template <typename Face>
tresult answer(Face* face, const char* iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    if (FUnknown::iid.matches(iid) || Face::iid.matches(iid)) {
        *object = face;
        face->addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

}  // namespace

EditorView::EditorView(Component& component, const TundrixEditorApi& api) : component(component), api(api) {
    component.addRef();
}

EditorView::~EditorView() {
    // Does nothing once detached; otherwise it closes the editor while the component that its
    // callbacks use is still held.
    removed();
    component.release();
}

tresult EditorView::queryInterface(const char* iid, void** object) {
    return answer<IPlugView>(this, iid, object);
}

uint32_t EditorView::addRef() {
    return ++references;
}

uint32_t EditorView::release() {
    // The count is kept in a local because no member may be read after the delete.
    const uint32_t left = --references;
    if (left == 0) delete this;
    return left;
}

tresult EditorView::Events::queryInterface(const char* iid, void** object) {
    return answer<IEventHandler>(this, iid, object);
}

tresult EditorView::Timer::queryInterface(const char* iid, void** object) {
    return answer<ITimerHandler>(this, iid, object);
}

tresult EditorView::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

// Without the host's run loop nothing would drive the editor: no view then.
tresult EditorView::attached(void* parent, FIDString type) {
    if (editor != nullptr || parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    // The run loop is asked of the frame, so setFrame has to come before attaching.
    if (frame == nullptr) return kResultFalse;
    void* loop = nullptr;
    if (frame->queryInterface(reinterpret_cast<const char*>(IRunLoop::iid.bytes), &loop) != kResultOk ||
        loop == nullptr) {
        return kResultFalse;
    }
    // The reference from queryInterface is held until removal, or given back below if the editor
    // does not open.
    runLoop = static_cast<IRunLoop*>(loop);
    const TundrixEditorHost host{
        this, value, changeCount, beginEdit, performEdit, endEdit, component.viewPlugin().editorData};
    editor = api.open(&host, reinterpret_cast<uintptr_t>(parent));
    if (editor == nullptr) {
        runLoop->release();
        runLoop = nullptr;
        return kResultFalse;
    }
    runLoop->registerEventHandler(&events, api.fileDescriptor(editor));
    runLoop->registerTimer(&timer, kTickMs);
    return kResultOk;
}

tresult EditorView::removed() {
    if (editor == nullptr) return kResultFalse;
    // Both handlers come off before the editor closes, so the loop has no registration left that
    // leads to it. The loop itself is released last, as unregistering needs it.
    runLoop->unregisterTimer(&timer);
    runLoop->unregisterEventHandler(&events);
    api.close(editor);
    editor = nullptr;
    runLoop->release();
    runLoop = nullptr;
    return kResultOk;
}

void EditorView::idle() {
    if (editor != nullptr) api.idle(editor);
}

tresult EditorView::onWheel(float) {
    return kResultFalse;
}

tresult EditorView::onKeyDown(char16, int16_t, int16_t) {
    return kResultFalse;
}

tresult EditorView::onKeyUp(char16, int16_t, int16_t) {
    return kResultFalse;
}

tresult EditorView::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    *size = ViewRect{0, 0, api.width, api.height};
    return kResultOk;
}

// The editor has one size.
tresult EditorView::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    // Only the extents are compared, not the corners: for a width of 600, left 10 and right 610
    // match.
    return newSize->right - newSize->left == api.width && newSize->bottom - newSize->top == api.height ? kResultOk
                                                                                                       : kResultFalse;
}

tresult EditorView::onFocus(TBool) {
    return kResultOk;
}

// The frame is the host's and outlives the view; it is not counted.
tresult EditorView::setFrame(IPlugFrame* newFrame) {
    frame = newFrame;
    return kResultOk;
}

tresult EditorView::canResize() {
    return kResultFalse;
}

tresult EditorView::checkSizeConstraint(ViewRect* rect) {
    // The top left corner stays and the opposite one moves, so any rectangle is made to fit.
    if (rect == nullptr) return kInvalidArgument;
    rect->right = rect->left + api.width;
    rect->bottom = rect->top + api.height;
    return kResultTrue;
}

float EditorView::value(void* context, int32_t index) {
    return static_cast<float>(
        static_cast<EditorView*>(context)->component.getParamNormalized(static_cast<ParamID>(index)));
}

uint32_t EditorView::changeCount(void* context) {
    return static_cast<EditorView*>(context)->component.viewChanges();
}

void EditorView::beginEdit(void* context, int32_t index) {
    // The handler comes with a reference, given back after the call; with no handler the gesture
    // is dropped.
    IComponentHandler* handler = static_cast<EditorView*>(context)->component.viewHandler();
    if (handler == nullptr) return;
    handler->beginEdit(static_cast<ParamID>(index));
    handler->release();
}

// The controller takes the value at once; the host carries it to the processor.
void EditorView::performEdit(void* context, int32_t index, float normalized) {
    Component& component = static_cast<EditorView*>(context)->component;
    component.setParamNormalized(static_cast<ParamID>(index), normalized);
    IComponentHandler* handler = component.viewHandler();
    // Without a handler the component has still taken the value; only the host is not told.
    if (handler == nullptr) return;
    handler->performEdit(static_cast<ParamID>(index), normalized);
    handler->release();
}

void EditorView::endEdit(void* context, int32_t index) {
    IComponentHandler* handler = static_cast<EditorView*>(context)->component.viewHandler();
    if (handler == nullptr) return;
    handler->endEdit(static_cast<ParamID>(index));
    handler->release();
}

}  // namespace mpc::vst3

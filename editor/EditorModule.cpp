// The entry point of TUNDRIX-editor.so, which the audio modules load only
// when a host asks for a view.

#include <new>

#include "editor/EditorEntry.h"
#include "editor/EditorWindow.h"
#include "editor/Layout.h"

namespace {

using tundrix::editor::EditorWindow;

// No exception may cross the C interface, so a failed open becomes null. On success release()
// hands the window to the caller, who owns it until closeView deletes it.
void* openView(const TundrixEditorHost* host, unsigned long parent) {
    if (host == nullptr) return nullptr;
    try {
        return EditorWindow::open(*host, parent).release();
    } catch (...) {
        return nullptr;
    }
}

int fileDescriptor(void* view) {
    return static_cast<EditorWindow*>(view)->fileDescriptor();
}

// An exception ends this call only; the view stays open and the next idle runs as usual.
void idle(void* view) {
    try {
        static_cast<EditorWindow*>(view)->idle();
    } catch (...) {
    }
}

void closeView(void* view) {
    delete static_cast<EditorWindow*>(view);
}

const TundrixEditorApi kApi = {TUNDRIX_EDITOR_VERSION,
                               tundrix::editor::kWidth,
                               tundrix::editor::kHeight,
                               openView,
                               fileDescriptor,
                               idle,
                               closeView};

}  // namespace

// The version must match exactly. C linkage keeps the name unmangled and default visibility
// exports it, so that dlsym can find it by its plain text.
extern "C" __attribute__((visibility("default"))) const TundrixEditorApi* tundrix_editor_entry(uint32_t version) {
    return version == TUNDRIX_EDITOR_VERSION ? &kApi : nullptr;
}

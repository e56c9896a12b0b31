#pragma once
// The editor in an X window: a child of the host's window, on a display
// connection of its own, drawn by EditorView into a software canvas and
// copied to the window. Host UI thread only.

#include <memory>

#include "editor/Canvas.h"
#include "editor/EditorEntry.h"
#include "editor/EditorView.h"

typedef struct _XDisplay Display;

namespace tundrix::editor {

class EditorWindow {
public:
    // Null when the display cannot be opened.
    static std::unique_ptr<EditorWindow> open(const TundrixEditorHost& host, unsigned long parent);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    int fileDescriptor() const;
    unsigned long window() const { return window_; }
    void idle();

    EditorView& view() { return view_; }

private:
    EditorWindow(Display* display, unsigned long window, const TundrixEditorHost& host);
    void paint();

    Display* display_;
    unsigned long window_;
    EditorView view_;
    Canvas canvas_;
    cairo_surface_t* target_;
};

}  // namespace tundrix::editor

/*
 * Shows an EditorView in a child of the host's X window, over a display connection of its own. The
 * view draws into an off-screen canvas and paint copies that whole picture to the window, so an
 * expose needs just another copy. The host drives it by calling idle, which handles the waiting
 * events, ticks the view and paints at most once.
 */
#include "editor/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include "editor/Layout.h"

namespace tundrix::editor {

std::unique_ptr<EditorWindow> EditorWindow::open(const TundrixEditorHost& host, unsigned long parent) {
    if (parent == 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, parent, 0, 0, kWidth, kHeight, 0, 0, BlackPixel(display, screen));
    XSelectInput(display, window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    // Equal minimum and maximum sizes mark the window as not resizable.
    hints.min_width = hints.max_width = kWidth;
    hints.min_height = hints.max_height = kHeight;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    XFlush(display);
    return std::unique_ptr<EditorWindow>(new EditorWindow(display, window, host));
}

EditorWindow::EditorWindow(Display* display, unsigned long window, const TundrixEditorHost& host)
    : display_(display),
      window_(window),
      view_(host),
      canvas_(kWidth, kHeight),
      target_(
          cairo_xlib_surface_create(display, window, DefaultVisual(display, DefaultScreen(display)), kWidth, kHeight)) {
    // The view has read the host's values by now, so the first picture is complete without waiting
    // for an idle.
    view_.draw(canvas_);
    paint();
}

EditorWindow::~EditorWindow() {
    // The surface draws on the window through the display, so it goes before both. view_ is
    // destroyed after this body and needs no display to end an open gesture.
    cairo_surface_destroy(target_);
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    XCloseDisplay(display_);
}

int EditorWindow::fileDescriptor() const {
    return ConnectionNumber(display_);
}

void EditorWindow::paint() {
    cairo_t* cairo = cairo_create(target_);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cairo, canvas_.surface(), 0, 0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(target_);
    // Drawn once the call returns, so that what a host reads next is the new picture.
    XSync(display_, False);
}

void EditorWindow::idle() {
    bool exposed = false;
    // The queue is emptied before anything is drawn, so a burst of pointer moves costs one redraw.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
            case Expose:
                exposed = true;
                break;
            case ButtonPress:
                view_.press(event.xbutton.x, event.xbutton.y, event.xbutton.button, event.xbutton.time);
                break;
            case ButtonRelease:
                view_.release(event.xbutton.x, event.xbutton.y, event.xbutton.button);
                break;
            case MotionNotify:
                view_.motion(event.xmotion.x, event.xmotion.y);
                break;
            default:
                break;
        }
    }
    // Ticking after the events lets their edits, and the preview they made stale, appear in this
    // same paint.
    view_.tick();
    if (view_.dirty()) {
        view_.draw(canvas_);
        exposed = true;
    }
    if (exposed) paint();
}

}  // namespace tundrix::editor

#pragma once
// A private X server for the editor tests: Xvfb on a display number it picks
// itself (-displayfd), no TCP, stopped with the object. DISPLAY names it for
// the editor's own connection; the test keeps a connection of its own that
// counts the X errors it sees.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace editortest {

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False where Xvfb is missing or would not start; the tests then skip.
    bool running() const { return display != nullptr; }
    Display* display = nullptr;
    // A host's window at the top left of the screen, for the editor to sit in.
    Window hostWindow();
    // The colour of a pixel of a window, 0xRRGGBB.
    uint32_t pixel(Window window, int x, int y);
    // The colours of a rectangle of a window, row by row.
    std::vector<uint32_t> pixels(Window window, int x, int y, int width, int height);
    // A click at a point of the screen through the XTest extension.
    void click(int x, int y);
    std::vector<Window> children(Window window);
    int errors() const;

private:
    pid_t server = -1;
    std::string name;
};

}  // namespace editortest

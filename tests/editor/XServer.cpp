/*
 * Runs Xvfb as a child process, learns its display number through a pipe and opens a connection to
 * it. The other methods work on that connection without checking it, so running() must be true
 * before they are called. Those that change something end in XSync, which waits until the server
 * has handled the requests. The destructor closes the connection before it stops the server.
 */
#include "tests/editor/XServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace editortest {

namespace {

// Outside the class because an Xlib error handler gets no pointer of the caller's. The count is
// shared by the whole process and does not restart with a new XServer.
int errorCount = 0;

// Takes the place of Xlib's default handler, which would end the process at the first error.
int countError(Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}

}  // namespace

XServer::XServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    server = fork();
    if (server == 0) {
        close(pipeFds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr);
        // Reached only if Xvfb could not be started. _exit leaves out the exit handlers and
        // buffered output copied from the test process.
        _exit(127);
    }
    // With this end still open here, the read below would never see the end of the pipe if Xvfb
    // died without writing a number.
    close(pipeFds[1]);
    if (server < 0) {
        close(pipeFds[0]);
        return;
    }
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) return;
    name = ":" + number;
    // Set before any editor opens, as its own connection finds the server through this variable.
    setenv("DISPLAY", name.c_str(), 1);
    display = XOpenDisplay(name.c_str());
    if (display != nullptr) XSetErrorHandler(countError);
}

XServer::~XServer() {
    if (display != nullptr) XCloseDisplay(display);
    if (server > 0) {
        kill(server, SIGTERM);
        // Collects the ended child, so that no zombie process remains.
        waitpid(server, nullptr, 0);
    }
}

Window XServer::hostWindow() {
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 720, 420, 0, 0, BlackPixel(display, screen));
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

uint32_t XServer::pixel(Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    // No colour can equal this value, since real ones are masked to 24 bits.
    if (image == nullptr) return 0xFFFFFFFFu;
    const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return value;
}

std::vector<uint32_t> XServer::pixels(Window window, int x, int y, int width, int height) {
    std::vector<uint32_t> found;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return found;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) found.push_back(static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return found;
}

void XServer::click(int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

std::vector<Window> XServer::children(Window window) {
    Window root = 0;
    Window parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    // A failed query gives an empty list, the same as a window without children.
    if (XQueryTree(display, window, &root, &parent, &list, &count) != 0) found.assign(list, list + count);
    if (list != nullptr) XFree(list);
    return found;
}

int XServer::errors() const {
    // Errors arrive asynchronously; the sync brings in those of earlier requests before the count
    // is read.
    XSync(display, False);
    return errorCount;
}

}  // namespace editortest

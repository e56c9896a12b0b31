// Reads the screen of the X display in DISPLAY: whether a colour shows
// anywhere on it, and a PNG of its top-left corner.
//   tundrix-screen [--has RRGGBB] [--png OUT.png WIDTH HEIGHT]
// Exits 0 when the colour shows (or none was asked for) and the picture was
// written, 1 otherwise, 2 for a command line it cannot use.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    long wanted = -1;
    const char* png = nullptr;
    int width = 0;
    int height = 0;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--has") == 0 && k + 1 < argc) {
            wanted = std::strtol(argv[++k], nullptr, 16);
        } else if (std::strcmp(argv[k], "--png") == 0 && k + 3 < argc) {
            png = argv[++k];
            width = std::atoi(argv[++k]);
            height = std::atoi(argv[++k]);
        } else {
            std::fprintf(stderr, "usage: %s [--has RRGGBB] [--png OUT.png WIDTH HEIGHT]\n", argv[0]);
            return 2;
        }
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (png == nullptr || width <= 0 || width > attributes.width) width = attributes.width;
    if (png == nullptr || height <= 0 || height > attributes.height) height = attributes.height;
    XImage* image =
        XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    bool found = wanted < 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto pixel = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
            if (static_cast<long>(pixel) == wanted) found = true;
            std::memcpy(data + y * stride + x * 4, &pixel, sizeof pixel);
        }
    }
    cairo_surface_mark_dirty(surface);
    bool written = true;
    if (png != nullptr) written = cairo_surface_write_to_png(surface, png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    XCloseDisplay(display);
    return found && written ? 0 : 1;
}

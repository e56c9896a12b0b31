#pragma once
// The editor's picture: a cairo image surface drawn in software, with
// whole-pixel rectangles and the built-in font only, so that every machine
// draws the same pixels.

#include <cairo.h>

#include <cstdint>
#include <string>

namespace tundrix::editor {

struct Rect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void fill(const Rect& rect, uint32_t rgb);
    // A one-pixel frame inside rect.
    void frame(const Rect& rect, uint32_t rgb);
    // Text with its top-left corner at x, y, at scale pixels per font pixel.
    void text(int x, int y, const std::string& text, uint32_t rgb, int scale = 1);
    // Call after drawing, before the surface is read.
    void finish();
    // 0xRRGGBB of a pixel.
    uint32_t pixel(int x, int y) const;

    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cairo_;
};

}  // namespace tundrix::editor

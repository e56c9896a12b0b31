/*
 * Draws into a 32-bit cairo image in two ways: rectangles go through cairo, while glyphs are
 * written straight into the pixel memory. Both share one surface, so text flushes cairo before
 * touching the pixels and marks the surface dirty afterwards. Drawing outside the picture is cut
 * off, by cairo for rectangles and by bounds checks for glyphs.
 */
#include "editor/Canvas.h"

#include <cstring>

#include "editor/Font.h"

namespace tundrix::editor {

namespace {

void setColour(cairo_t* cairo, uint32_t rgb) {
    cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cairo_(cairo_create(surface_)) {
    // Whole-pixel rectangles are then written exactly, with no blending.
    cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cairo_, CAIRO_OPERATOR_SOURCE);
}

Canvas::~Canvas() {
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
}

void Canvas::fill(const Rect& rect, uint32_t rgb) {
    // Empty rectangles are normal input: a level bar at zero arrives with width 0.
    if (rect.w <= 0 || rect.h <= 0) return;
    setColour(cairo_, rgb);
    cairo_rectangle(cairo_, rect.x, rect.y, rect.w, rect.h);
    cairo_fill(cairo_);
}

void Canvas::frame(const Rect& rect, uint32_t rgb) {
    fill({rect.x, rect.y, rect.w, 1}, rgb);
    // The far edges sit one pixel inside: a rect at y 10 with h 5 gets its bottom line at 14.
    fill({rect.x, rect.y + rect.h - 1, rect.w, 1}, rgb);
    fill({rect.x, rect.y, 1, rect.h}, rgb);
    fill({rect.x + rect.w - 1, rect.y, 1, rect.h}, rgb);
}

void Canvas::text(int x, int y, const std::string& text, uint32_t rgb, int scale) {
    // The glyphs go straight into the pixels, past cairo's own text.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    // An RGB24 pixel is one native-endian word with red in bits 16 to 23, so rgb fits as it
    // stands.
    const uint32_t value = 0xFF000000u | rgb;
    for (size_t k = 0; k < text.size(); ++k) {
        const uint8_t* rows = glyphRows(text[k]);
        const int left = x + static_cast<int>(k) * kGlyphAdvance * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 is bit 0x10 of a glyph row, and further columns take the lower bits in
                // turn.
                if ((rows[row] & (0x10 >> column)) == 0) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    const int py = y + row * scale + dy;
                    if (py < 0 || py >= height_) continue;
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = left + column * scale + dx;
                        if (px < 0 || px >= width_) continue;
                        std::memcpy(data + py * stride + px * 4, &value, sizeof value);
                    }
                }
            }
        }
    }
    cairo_surface_mark_dirty(surface_);
}

void Canvas::finish() {
    cairo_surface_flush(surface_);
}

uint32_t Canvas::pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    uint32_t value;
    std::memcpy(&value, data + y * cairo_image_surface_get_stride(surface_) + x * 4, sizeof value);
    // The top byte carries no colour in RGB24, so it is masked off.
    return value & 0xFFFFFFu;
}

}  // namespace tundrix::editor

#pragma once
// The editor's own 5 × 7 pixel font, capitals, digits and the signs the
// parameter texts use, so that every machine draws the same pixels. Lower
// case is drawn as capitals.

#include <cstdint>
#include <string>

namespace tundrix::editor {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// The seven rows of a character, the top row first, bit 4 the leftmost
// pixel; a character without a glyph is drawn as a box.
const uint8_t* glyphRows(char c);

// Width in pixels of text drawn at scale.
inline int textWidth(const std::string& text, int scale = 1) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

}  // namespace tundrix::editor

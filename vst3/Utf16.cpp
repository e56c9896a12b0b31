/*
 * Converts text one code point at a time: UTF-8 is decoded and written as one or two UTF-16 units,
 * and the other direction joins surrogate pairs before encoding them as UTF-8. A truncated
 * sequence or lone surrogate yields kReplacement and conversion goes on. The functions that write
 * to an array count the terminator in capacity and do nothing for a null target or zero capacity.
 */
#include "vst3/Utf16.h"

#include <cstring>

namespace mpc::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[i], advancing i past it.
char32_t decodeUtf8(const std::string& text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int more = lead >= 0xF0 ? 3 : (lead >= 0xE0 ? 2 : (lead >= 0xC0 ? 1 : -1));
    if (more < 0 || lead > 0xF4) return kReplacement;
    // Keeps the lead's payload bits: 0xC3 with more = 1 gives 0x03, and a following 0xA9 makes
    // 0x03 << 6 | 0x29 = 0xE9.
    char32_t code = lead & (0x3F >> more);
    for (; more > 0; --more) {
        // i stays on the offending byte, which may start the next character.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    return code;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

void toUtf16(const std::string& text, char16* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t code = decodeUtf8(text, i);
        const size_t units = code >= 0x10000 ? 2 : 1;
        // Leaves a unit for the terminator and never splits a pair: with capacity 128 and n = 126,
        // one unit fits but two do not.
        if (n + units >= capacity) break;
        if (units == 2) {
            const char32_t v = code - 0x10000;
            // U+1F600 gives v = 0xF600, hence 0xD83D and 0xDE00.
            out[n++] = static_cast<char16>(0xD800 + (v >> 10));
            out[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
        } else {
            out[n++] = static_cast<char16>(code);
        }
    }
    out[n] = 0;
}

std::string fromUtf16(const char16* text, size_t capacity) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; i < capacity; ++i) {
        char16 unit;
        std::memcpy(&unit, text + i, sizeof unit);
        if (unit == 0) break;
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < capacity) {
            char16 low;
            std::memcpy(&low, text + i + 1, sizeof low);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // i is not advanced, so the unit after the lone high surrogate is read on its own
                // next.
                code = kReplacement;
            }
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // A low surrogate with no high one before it, or a high one in the last unit within
            // capacity.
            code = kReplacement;
        }
        appendUtf8(out, code);
    }
    return out;
}

void copyText(const std::string& text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    // Clears the whole rest, at least one byte, which also terminates the text.
    std::memset(out + n, 0, capacity - n);
}

}  // namespace mpc::vst3

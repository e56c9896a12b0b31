#pragma once
// Text between the framework's UTF-8 and the format's fixed UTF-16 arrays.

#include <cstddef>
#include <string>

#include "vst3/abi/Types.h"

namespace mpc::vst3 {

// Writes text into room for capacity code units, cut at a whole character
// and always terminated. A malformed byte becomes U+FFFD.
void toUtf16(const std::string& text, char16* out, size_t capacity);

// Reads at most capacity code units from a host's array, up to its
// terminator; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(const char16* text, size_t capacity);

// Copies ASCII or UTF-8 text into a fixed char array, cut and terminated.
void copyText(const std::string& text, char* out, size_t capacity);

}  // namespace mpc::vst3

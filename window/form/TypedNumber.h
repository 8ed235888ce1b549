// A number typed into an edit box: the whole text as a 32-bit integer, or the default.
#pragma once

#include "varnello/ini/WholeNumber.h"

#include <cstdint>
#include <string>

// Leading blanks, one sign, decimal or "$"/"0x" hexadecimal; anything else (an empty text,
// trailing blanks, a letter, a degree sign, a value beyond 32 bits) gives `fallback`.
inline std::int32_t TypedNumber(const std::string& text, std::int32_t fallback) {
    return varnello::ReadWholeNumber(text).value_or(fallback);
}

// The Win32 widget set's window font: a Japanese proportional Gothic face at 12 pixels, the same
// for the main window and every dialog.
#pragma once

#include <string_view>
#include <windows.h>

// Made at the first call and kept for the life of the program; never null.
HFONT Win32WindowFont();

// Whether `font` has a glyph of its own for every character of `text` (UTF-16) that is not a
// control character. Wine draws a box for a missing one, Windows too when no linked font has it.
bool FontHasEveryGlyph(HFONT font, std::wstring_view text);
